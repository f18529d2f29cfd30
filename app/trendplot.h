// The trend's drawing: one lane per unit among the shown series (voltage,
// current, power, ...), each with its own value axis, over one time axis; a
// vertical cursor line under the pointer. Painted directly from the columns
// the buffer reduces the range to, so a redraw costs per pixel column.
//
// Grid, axes and labels are drawn into a backdrop kept while the range, the
// lanes' scales and the size stay; the lines go onto a copy of it once per
// rebuild, and a paint then copies that frame and draws the cursor over it,
// so moving the pointer redraws two thin strips.
//
// Mouse: a box drawn with the left button zooms into its time range, the
// wheel zooms about the pointer, a right click asks to reset the zoom; the
// window decides what the range becomes (zoomRequested, resetZoomRequested).
//
// GUI thread only.
#pragma once

#include "trendbuffer.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

class TrendPlot : public QWidget {
    Q_OBJECT
public:
    explicit TrendPlot(QWidget* parent = nullptr);

    void setBuffer(const TrendBuffer& buffer);
    const TrendBuffer& buffer() const { return *buffer_; }
    void setRange(qint64 t0, qint64 t1);
    qint64 rangeStart() const { return t0_; }
    qint64 rangeEnd() const { return t1_; }
    void setSeriesShown(int series, bool shown);
    bool seriesShown(int series) const { return shown_[static_cast<std::size_t>(series)]; }
    std::vector<int> shownSeries() const;
    // Reduces the range to the plot's pixel columns again; call after the
    // buffer, the range or the shown series changed. Paints on the next
    // update.
    void rebuild();
    // The lines of a series as last rebuilt (empty when hidden).
    const TrendLines& lines(int series) const { return lines_[static_cast<std::size_t>(series)]; }

    // The area the lines are drawn in, and the mapping of its x to time.
    QRect plotRect() const;
    qint64 timeAtX(double x) const;
    double xAtTime(qint64 timeMs) const;
    // The cursor line at Time, or none (-1).
    void setCursorTime(qint64 timeMs);
    qint64 cursorTime() const { return cursorTime_; }

signals:
    void cursorMoved(qint64 timeMs);
    void zoomRequested(qint64 t0, qint64 t1);
    void resetZoomRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Lane {
        QString unit;
        std::vector<int> series;
        double low = 0;
        double high = 1;
        QRect rect;
    };
    // What the backdrop shows: it is drawn again when any of it changes.
    struct BackdropKey {
        QSize size;
        qreal ratio = 0;
        qint64 t0 = 0;
        qint64 t1 = 0;
        qint64 palette = 0;
        QString font;
        std::vector<std::pair<QRect, std::pair<double, double>>> lanes;
        bool operator==(const BackdropKey& other) const;
    };
    void layoutLanes();
    qint64 timeStep() const;
    std::vector<qint64> timeTicks() const;
    double valueStep(const Lane& lane) const;
    BackdropKey backdropKey() const;
    void drawBackdrop();
    void drawFrame();
    void drawTimeAxis(QPainter& painter, const std::vector<qint64>& ticks);
    void drawLaneGrid(const Lane& lane, QRgb gridColor, QRgb frameColor);
    void drawLaneLabels(QPainter& painter, const Lane& lane);
    void drawLaneLines(const Lane& lane);
    void drawCursor(QPainter& painter);
    // Where the cursor at Time is drawn, its label included, and the label.
    QRect cursorArea(qint64 timeMs) const;
    QRect cursorLabelRect(qint64 timeMs) const;
    QString cursorText(qint64 timeMs) const;
    // Logical to device pixels of the backdrop and the frame.
    int device(double logical) const;

    const TrendBuffer* buffer_ = nullptr;
    qint64 t0_ = 0;
    qint64 t1_ = 1000;
    std::array<bool, TREND_SERIES_COUNT> shown_{};
    std::vector<TrendLines> lines_;
    int columns_ = 1;
    std::vector<Lane> lanes_;
    QImage backdrop_;
    BackdropKey backdropKey_;
    // The backdrop with the lines (drawn pixel by pixel) and the lanes'
    // titles; drawn again after a rebuild.
    QImage frame_;
    bool frameStale_ = true;
    qreal ratio_ = 1;
    qint64 cursorTime_ = -1;
    bool dragging_ = false;
    int dragFrom_ = 0;
    int dragTo_ = 0;
};
