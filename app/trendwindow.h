// "Trend": the measured values against time. Live, it draws the recording
// control's buffer and scrolls along with the last 60 s, 10 min, 1 h or
// everything; "Pause", a zoom (a box drawn with the mouse, the wheel) stops
// the scrolling, and a right click or "Reset zoom" brings it back. "Open
// recording..." reviews a recorded CSV file in the same window, "Live"
// returns. The legend beside the plot hides and shows series and lists the
// values at the cursor line and the minimum, mean and maximum of the shown
// range. "Save as PNG" and "Export CSV" write what is shown, atomically.
//
// GUI thread only. Created on demand by the main window, which owns it.
#pragma once

#include "recordingloader.h"
#include "trendbuffer.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class RecordingControl;
class TrendLegend;
class TrendPlot;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // Draws Recording's trend and reads the time from Recording's clock.
    TrendWindow(RecordingControl& recording, QWidget* parent = nullptr);
    ~TrendWindow() override;

    TrendWindow(const TrendWindow&) = delete;
    TrendWindow& operator=(const TrendWindow&) = delete;

    // Spans of the autoscroll choices, ms; 0 is everything.
    static constexpr std::array<qint64, 4> SPANS_MS = {60000, 600000, 3600000, 0};

    // Reduces the shown range again and updates plot and legend.
    void redraw();
    // The time range shown, ms since the epoch.
    qint64 shownStartMs() const;
    qint64 shownEndMs() const;
    // The shown series, in series order.
    std::vector<int> checkedSeries() const;
    void setSeriesShown(int series, bool shown);
    // The readout for the cursor at Time (ms since the epoch).
    QString readoutAt(qint64 timeMs) const;
    // The buffer drawn: the live one or a reviewed recording's.
    const TrendBuffer& shownBuffer() const;
    bool reviewing() const { return review_ != nullptr; }

    void pauseToggled(bool paused);
    // Shows T0..T1 and stops the scrolling.
    void zoomTo(qint64 t0, qint64 t1);
    // Back to the whole recording in review, to scrolling when live.
    void resetZoom();
    void cursorMoved(qint64 timeMs);
    // Starts reading the recording at Path for review; recordingOpened tells
    // how it went. The window keeps what it shows until the reading is done,
    // and all of it when the file is not a recording or the opening is
    // cancelled.
    void openRecording(const QString& path);
    // The same for what Read reads, named Name.
    void openRecording(const QString& name, RecordingLoader::Read read);
    void cancelOpening();
    bool opening() const { return loader_->busy(); }
    const RecordingLoader& loader() const { return *loader_; }
    void showLive();

    void savePngClicked();
    void exportCsvClicked();
    void openRecordingClicked();
    // Write what is shown through the atomic writer: the old file stays
    // whole when the new one cannot be written, and Why says why.
    bool savePng(const QString& path, QString* why = nullptr);
    bool exportCsv(const QString& path, QString* why = nullptr);

    QComboBox* spanBox = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* resetZoomButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* liveButton = nullptr;
    QPushButton* savePngButton = nullptr;
    QPushButton* exportCsvButton = nullptr;
    QProgressBar* openProgress = nullptr;
    QPushButton* cancelOpenButton = nullptr;
    QLabel* sourceLabel = nullptr;
    QLabel* cursorLabel = nullptr;
    TrendPlot* plot = nullptr;
    TrendLegend* legend = nullptr;

signals:
    // A reading ended: OK when its recording is now reviewed; Summary says
    // what was read, or why nothing was (not emitted when cancelled).
    void recordingOpened(bool ok, const QString& summary);

private:
    void cycleAdded();
    void openingProgressed(int percent);
    void openingFinished(const TrendCsvReading& reading, std::shared_ptr<TrendBuffer> buffer);
    void showOpening(bool opening);
    // The range shown when nothing is zoomed: the span up to the newest
    // point live, the whole file in review.
    std::pair<qint64, qint64> followedRange() const;

    RecordingControl& recording_;
    std::shared_ptr<TrendBuffer> review_;
    QString reviewName_;
    RecordingLoader* loader_ = nullptr;
    QString openingName_;
    // The operator chose the file: the outcome goes into a message box.
    bool openingAsked_ = false;
    // The range while paused or zoomed.
    qint64 frozenStart_ = 0;
    qint64 frozenEnd_ = 0;
    bool settingPause_ = false;
};
