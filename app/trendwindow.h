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

#include "trendbuffer.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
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
    // Reviews the recording at Path; false with the reason in Why when it
    // is not one (the window keeps what it showed).
    bool openRecording(const QString& path, QString* why = nullptr);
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
    QLabel* sourceLabel = nullptr;
    QLabel* cursorLabel = nullptr;
    TrendPlot* plot = nullptr;
    TrendLegend* legend = nullptr;

private:
    void cycleAdded();
    // The range shown when nothing is zoomed: the span up to the newest
    // point live, the whole file in review.
    std::pair<qint64, qint64> followedRange() const;

    RecordingControl& recording_;
    std::unique_ptr<TrendBuffer> review_;
    QString reviewName_;
    // The range while paused or zoomed.
    qint64 frozenStart_ = 0;
    qint64 frozenEnd_ = 0;
    bool settingPause_ = false;
};
