// The main window's measurement history: every completed measurement cycle
// goes into the trend's ring buffer and, while recording, into the CSV file
// (at most one row per chosen interval), with the events: the link lost and
// back, the output switched, setpoints changed in the read-back.
// Owns the "Record" button and the status-bar readout of the recording.
//
// GUI thread only. It reads the source's model (its completed cycles and
// read-back values) and hears from the controller when polling starts and
// stops and when the link is lost and back.
#pragma once

#include "clock.h"
#include "csvrecorder.h"
#include "quantities.h"
#include "readbackevents.h"
#include "trendbuffer.h"

#include <QObject>

class QLabel;
class QMainWindow;
class QPushButton;
class SourceController;
class SourceModel;

class RecordingControl : public QObject {
    Q_OBJECT
public:
    // The controller's model tells how many phases a cycle measures; its
    // clock is where the time of the recording's start and its events is
    // read. Controller must outlive this control.
    RecordingControl(QMainWindow* window, SourceController& controller);

    // Polling started (a connect): the trend shows a gap from the last stop.
    void pollingStarted();
    // Polling stopped (disconnect, hang-up, automatic disconnect): the trend
    // shows a gap from here.
    void pollingStopped();
    // The link was lost (hang-up, the source stopped answering) and is back
    // (its first answer): events.
    void linkLost();
    void linkBack();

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
    const Clock& clock() const { return clock_; }

    QPushButton* recordButton = nullptr;
    QLabel* recordingLabel = nullptr;

signals:
    // A cycle was added to the trend.
    void cycleAdded();

private:
    void showRecordingState();
    void recordEvent(const QString& text);

    void valueChanged(ValueRef ref);

    QMainWindow* window_;
    const SourceModel& model_;
    const Clock& clock_;
    TrendBuffer trend_;
    CsvRecorder recorder_;
    ReadBackEvents events_;
    // The interval offered when Record is clicked next: the last one chosen.
    int intervalS_ = 0;
};
