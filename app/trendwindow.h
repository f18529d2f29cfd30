// "Trend": the measured values against time, drawn from the recording
// control's ring buffer. One series per quantity and phase, chosen in a check
// list; one value axis per unit; autoscroll over the last 60 s, 10 min, 1 h
// or everything, or paused for zoom (drag a box, wheel) and pan (right drag);
// a readout of the values under the pointer; "Save as PNG" and "Export CSV"
// of what is shown.
//
// GUI thread only. Created on demand by the main window, which owns it.
#pragma once

#include "trendbuffer.h"

#include <QWidget>

#include <array>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class RecordingControl;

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

    // Decimates the shown range again and updates the series and axes.
    void redraw();
    // The time range shown, ms since the epoch.
    qint64 shownStartMs() const { return shownStart_; }
    qint64 shownEndMs() const { return shownEnd_; }
    // The checked series, in list order.
    std::vector<int> checkedSeries() const;
    // The readout for the pointer at Time (ms since the epoch).
    QString readoutAt(qint64 timeMs) const;

    void pauseToggled(bool paused);
    void savePngClicked();
    void exportCsvClicked();
    // Writes what is shown; false when the file cannot be written.
    // False with Why (when given) saying so when the file cannot be written;
    // a symbolic link or anything but a regular file is not written through.
    bool savePng(const QString& path, QString* why = nullptr);
    bool exportCsv(const QString& path, QString* why = nullptr);

    QListWidget* seriesList = nullptr;
    QComboBox* spanBox = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* savePngButton = nullptr;
    QPushButton* exportCsvButton = nullptr;
    QLabel* cursorLabel = nullptr;
    QChartView* chartView = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The value axis of a unit, made on first use.
    QValueAxis* unitAxis(const QString& unit);
    // The line pieces of a series: one per unbroken stretch.
    std::vector<QLineSeries*>& pieces(int series, std::size_t count);
    void cycleAdded();

    RecordingControl& recording_;
    QChart* chart_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    std::map<QString, QValueAxis*> unitAxes_;
    std::array<std::vector<QLineSeries*>, TREND_SERIES_COUNT> pieces_;
    qint64 shownStart_ = 0;
    qint64 shownEnd_ = 0;
    // Set while redraw() moves the time axis itself.
    bool settingRange_ = false;
    QPoint panFrom_;
    bool panning_ = false;
};
