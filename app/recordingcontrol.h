// The main window's measurement history: every completed measurement cycle
// goes into the trend's ring buffer and, while recording, into the CSV file
// (at most one row per chosen interval), with the events: the link lost and
// back, the output switched, setpoints changed in the read-back.
// Owns the "Record" button and the status-bar readout of the recording.
//
// GUI thread only. The main window hands it every answer with its slot and
// tells it when polling starts and stops.
#pragma once

#include "clock.h"
#include "csvrecorder.h"
#include "measurementsample.h"
#include "readbackevents.h"
#include "trendbuffer.h"

#include <QObject>

#include <cstdint>

class QLabel;
class QMainWindow;
class PollingCycle;
class QPushButton;

class RecordingControl : public QObject {
    Q_OBJECT
public:
    // Polling tells how many phases a cycle measures. Clock: where the time
    // of every sample and of the recording's start is read; it must outlive
    // this control.
    RecordingControl(QMainWindow* window, const PollingCycle& polling,
                     const Clock& clock = systemClock());

    // An answer read for Slot (trimmed).
    void take(std::int32_t slot, const QString& trimmed);
    // Polling started (a connect): a partial cycle from before is dropped.
    void pollingStarted();
    // Polling stopped (disconnect, hang-up, automatic disconnect): the trend
    // shows a gap from here.
    void pollingStopped();
    // The link was lost (hang-up, the source stopped answering): an event,
    // and the next answer is the link back.
    void linkLost();

    // "Record": asks for a file and the interval and starts, or stops a
    // running recording.
    void recordClicked();
    // Starts recording to Path, at most one row per IntervalS seconds (0:
    // every cycle); false (message in the status bar) when the file cannot
    // be written.
    bool startRecording(const QString& path, int intervalS = 0);
    void stopRecording();
    // tez-<model>-<serial>-<yyyyMMdd-HHmmss>.csv in the documents folder.
    QString defaultFileName(const QDateTime& now) const;

    const TrendBuffer& trend() const { return trend_; }
    // Cycles fed directly (the benchmark's simulated day).
    void appendCycle(const MeasurementSample& sample);
    const CsvRecorder& recorder() const { return recorder_; }
    // The trend shows the recording's time, so it reads this clock too.
    const Clock& clock() const { return *clock_; }
    // Another clock from here on (tests, for the main window's own control).
    void setClock(const Clock& clock) { clock_ = &clock; }

    QPushButton* recordButton = nullptr;
    QLabel* recordingLabel = nullptr;

signals:
    // A cycle was added to the trend.
    void cycleAdded();

private:
    void showRecordingState();
    void recordEvent(const QString& text);

    QMainWindow* window_;
    const PollingCycle& polling_;
    const Clock* clock_;
    MeasurementCollector collector_;
    TrendBuffer trend_;
    CsvRecorder recorder_;
    ReadBackEvents events_;
    bool linkLost_ = false;
    // The interval offered when Record is clicked next: the last one chosen.
    int intervalS_ = 0;
};
