/*
 * Draws the shown series as lines in stacked lanes, one lane per unit, over a common time axis.
 * The setters for buffer, range and series only store their values; rebuild() then thins the
 * buffer to the pixel columns, lays out the lanes and marks the frame stale. Painting goes through
 * two cached images: a backdrop with grid, axes and labels, and a frame that is the backdrop plus
 * the lines and unit titles. The cursor and the drag shading go on top at each paint, so moving
 * them redraws neither image. Zooming by mouse or wheel is only requested by signal; the receiver
 * has to set the new range and rebuild.
 */
#include "trendplot.h"

#include "trendraster.h"
#include "trendstyle.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Logical pixels. The left margin holds the value labels, the bottom one the tick labels with the
// axis caption below them.
constexpr int LEFT_MARGIN = 70;
constexpr int RIGHT_MARGIN = 12;
constexpr int TOP_MARGIN = 8;
constexpr int BOTTOM_MARGIN = 40;
constexpr int LANE_GAP = 10;

// A step of 1, 2, 2.5 or 5 times a power of ten near Span / Count.
double niceStep(double span, int count) {
    // The span must be above zero: a zero step would keep the grid and label loops from ending.
    // layoutLanes() sees to it by padding every lane.
    const double raw = span / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The first candidate not below the raw step wins: a span of 7 in 4 parts gives raw 1.75 and
    // power 1, hence a step of 2.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    // Reached when rounding in the logarithm leaves even ten times the power just short of the raw
    // step.
    return 10 * power;
}

// Time-axis steps a reader counts in: seconds to days.
qint64 niceTimeStep(qint64 span, int count) {
    // Must stay in ascending order, as the first entry that is large enough is taken. An hour in 9
    // parts is 400000 ms and gives 600000, ten minutes.
    static const qint64 steps[] = {100,      200,      500,      1000,      2000,     5000,
                                   10000,    15000,    30000,    60000,     120000,   300000,
                                   600000,   900000,   1800000,  3600000,   7200000,  10800000,
                                   21600000, 43200000, 86400000, 172800000, 604800000};
    const qint64 raw = span / std::max(count, 1);
    for (qint64 s : steps)
        if (s >= raw)
            return s;
    // Beyond the table the step stays at a week, so a very long span gets more ticks than asked
    // for.
    return steps[std::size(steps) - 1];
}

// Gives enough decimals to tell neighbouring steps apart: 0.25 has a floored logarithm of -1 and
// gets two, 2.5 gets one, and a whole step such as 20 gets none.
QString valueLabel(double v, double step) {
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))) + 1, 0, 6);
    return QString::number(v, 'f', step >= 1 && std::fmod(step, 1.0) == 0 ? 0 : decimals);
}

} // namespace

TrendPlot::TrendPlot(QWidget* parent) : QWidget(parent), lines_(TREND_SERIES_COUNT) {
    setObjectName("trendPlot");
    // Without tracking, move events come only while a button is held, and the cursor could not
    // follow a hovering mouse.
    setMouseTracking(true);
    setMinimumSize(320, 200);
    // Qt need not clear the background first, since paintEvent() covers the widget with the opaque
    // frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
}

// Keeps a pointer, so the buffer must outlive its use here. It is read in rebuild(), not while
// painting.
void TrendPlot::setBuffer(const TrendBuffer& buffer) {
    buffer_ = &buffer;
}

void TrendPlot::setRange(qint64 t0, qint64 t1) {
    t0_ = t0;
    // The range is at least 1 ms long, which keeps the division in xAtTime() away from zero.
    t1_ = std::max(t1, t0 + 1);
}

void TrendPlot::setSeriesShown(int series, bool shown) {
    // The series number is used as an index as it is, so it must lie within the series count. The
    // change shows after the next rebuild().
    shown_[static_cast<std::size_t>(series)] = shown;
}

std::vector<int> TrendPlot::shownSeries() const {
    std::vector<int> list;
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        if (shown_[static_cast<std::size_t>(s)])
            list.push_back(s);
    return list;
}

QRect TrendPlot::plotRect() const {
    return rect().adjusted(LEFT_MARGIN, TOP_MARGIN, -RIGHT_MARGIN, -BOTTOM_MARGIN);
}

// Inverse of xAtTime(). It does not clamp: an x outside the plot gives a time outside the range.
// With the area starting at 70 and 1000 wide, x = 570 is the middle of the range.
qint64 TrendPlot::timeAtX(double x) const {
    const QRect area = plotRect();
    const double f = (x - area.left()) / std::max(area.width(), 1);
    return t0_ + static_cast<qint64>(std::llround(f * static_cast<double>(t1_ - t0_)));
}

double TrendPlot::xAtTime(qint64 timeMs) const {
    const QRect area = plotRect();
    return area.left() +
           static_cast<double>(timeMs - t0_) / static_cast<double>(t1_ - t0_) * area.width();
}

// The lines must be made before the lanes, whose value ranges are taken from them. No repaint is
// asked for here; the stale flag takes effect at the next paint.
void TrendPlot::rebuild() {
    columns_ = std::max(plotRect().width(), 1);
    if (buffer_)
        lines_ = decimateTrend(*buffer_, shownSeries(), t0_, t1_, columns_);
    else
        lines_.assign(TREND_SERIES_COUNT, {});
    layoutLanes();
    frameStale_ = true;
}

// Series with the same unit share a lane, and lanes stand in the order in which their units first
// appear among the shown series.
void TrendPlot::layoutLanes() {
    lanes_.clear();
    for (int s : shownSeries()) {
        const QString unit = trendSeriesUnit(s);
        auto lane = std::find_if(lanes_.begin(), lanes_.end(),
                                 [&](const Lane& l) { return l.unit == unit; });
        if (lane == lanes_.end()) {
            lanes_.push_back({unit, {}, 0, 1, {}});
            // Adding to the vector may move its elements, so the iterator is taken anew.
            lane = lanes_.end() - 1;
        }
        lane->series.push_back(s);
    }
    const QRect area = plotRect();
    const int n = static_cast<int>(lanes_.size());
    for (int i = 0; i < n; ++i) {
        Lane& lane = lanes_[static_cast<std::size_t>(i)];
        double low = INFINITY;
        double high = -INFINITY;
        for (int s : lane.series)
            for (const auto& line : lines_[static_cast<std::size_t>(s)])
                for (const QPointF& p : line) {
                    low = std::min(low, p.y());
                    high = std::max(high, p.y());
                }
        // No point was found in the visible range; the lane still needs a finite scale for its
        // axis.
        if (!std::isfinite(low)) {
            low = 0;
            high = 1;
        }
        // Five percent of the spread, but at least a thousandth of the value's size, so a flat
        // line gets a range too: a constant 230 is shown from 229.77 to 230.23. It also keeps high
        // above low, by which the drawing code divides.
        const double pad = std::max((high - low) * 0.05, std::max(std::fabs(high), 1.0) * 1e-3);
        lane.low = low - pad;
        lane.high = high + pad;
        // One gap is added to the height because n lanes have n - 1 gaps between them: 290 pixels
        // and 3 lanes give tops at 0, 100 and 200 and lanes 90 high. Multiplying before dividing
        // spreads the remainder over the lanes.
        const int top = area.top() + (area.height() + LANE_GAP) * i / n;
        const int bottom = area.top() + (area.height() + LANE_GAP) * (i + 1) / n - LANE_GAP;
        lane.rect = QRect(area.left(), top, area.width(), std::max(bottom - top, 10));
    }
}

void TrendPlot::setCursorTime(qint64 timeMs) {
    if (cursorTime_ == timeMs)
        return;
    // The strip at the old time has to be repainted as well, or the old cursor would stay visible.
    update(cursorArea(cursorTime_));
    cursorTime_ = timeMs;
    update(cursorArea(cursorTime_));
}

// Compares what the backdrop is drawn from. New line data within unchanged lanes does not show
// here, which is why frameStale_ exists beside it.
bool TrendPlot::BackdropKey::operator==(const BackdropKey& other) const {
    return size == other.size && ratio == other.ratio && t0 == other.t0 && t1 == other.t1 &&
           palette == other.palette && font == other.font && lanes == other.lanes;
}

// Logical to physical pixels, by the ratio of the last drawn frame. Sizes are mostly taken as the
// difference of two converted edges, so that rounding at a fractional ratio leaves no gaps.
int TrendPlot::device(double logical) const {
    return static_cast<int>(std::lround(logical * ratio_));
}

// Reads the widget's present pixel ratio, not ratio_, so that a move to another screen is noticed.
TrendPlot::BackdropKey TrendPlot::backdropKey() const {
    BackdropKey key{size(), devicePixelRatioF(), t0_, t1_, palette().cacheKey(), font().key(), {}};
    for (const Lane& lane : lanes_)
        key.lanes.push_back({lane.rect, {lane.low, lane.high}});
    return key;
}

void TrendPlot::paintEvent(QPaintEvent*) {
    if (frameStale_ || !(backdropKey_ == backdropKey()))
        drawFrame();
    // Only the region Qt asks for is copied (two strips when the cursor
    // moves).
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
    const QRect area = plotRect();
    if (dragging_) {
        const int l = std::clamp(std::min(dragFrom_, dragTo_), area.left(), area.right());
        const int r = std::clamp(std::max(dragFrom_, dragTo_), area.left(), area.right());
        const QRect box(l, area.top(), r - l, area.height());
        // Shades a copy, leaving frame_ clean for the next paint while the drag goes on.
        QImage shaded = frame_.copy(QRect(device(box.left()), device(box.top()),
                                          device(box.width()), device(box.height())));
        blendTrendRect(shaded, shaded.rect(), palette().color(QPalette::Highlight).rgb(), 60);
        painter.drawImage(box.topLeft(), shaded);
    }
    drawCursor(painter);
}

void TrendPlot::drawFrame() {
    const BackdropKey key = backdropKey();
    // New data in the same layout skips this and costs only the copy and the lines.
    if (!(backdropKey_ == key)) {
        // Must come before drawBackdrop(), which converts its coordinates through device().
        ratio_ = key.ratio;
        drawBackdrop();
        backdropKey_ = key;
    }
    if (frame_.size() != backdrop_.size()) {
        frame_ = QImage(backdrop_.size(), QImage::Format_RGB32);
        frame_.setDevicePixelRatio(ratio_);
    }
    // Both images have the same size and format, so the pixels can be copied as one block, into
    // memory that is reused from frame to frame.
    std::memcpy(frame_.bits(), backdrop_.constBits(),
                static_cast<std::size_t>(frame_.sizeInBytes()));
    for (const Lane& lane : lanes_)
        drawLaneLines(lane);
    // Opened after the lines are in, as those are written straight into the image's pixels.
    QPainter painter(&frame_);
    const QFontMetrics metrics = painter.fontMetrics();
    QColor backing = palette().color(QPalette::Base);
    backing.setAlpha(200);
    painter.setPen(palette().color(QPalette::Text));
    for (const Lane& lane : lanes_) {
        // The unit over the lane's own axis, so each axis says what it
        // counts; over the lines, on a backing that lets them show through.
        const QString title = trendUnitTitle(lane.unit);
        const QRect titleBox(lane.rect.left() + 4, lane.rect.top() + 2,
                             metrics.horizontalAdvance(title) + 6, metrics.height());
        painter.fillRect(titleBox, backing);
        painter.drawText(titleBox, Qt::AlignCenter, title);
    }
    frameStale_ = false;
}

void TrendPlot::drawBackdrop() {
    const QSize pixels(device(width()), device(height()));
    if (backdrop_.size() != pixels) {
        backdrop_ = QImage(pixels, QImage::Format_RGB32);
        backdrop_.setDevicePixelRatio(ratio_);
    }
    const QRgb base = palette().color(QPalette::Base).rgb();
    backdrop_.fill(base);
    const QRgb grid = blendedTrendColor(palette().color(QPalette::Text).rgb(), base, 40);
    const QRgb frame = palette().color(QPalette::Mid).rgb();
    const QRect area = plotRect();
    const std::vector<qint64> ticks = timeTicks();
    // The last physical row is the converted next edge less one: at ratio 2 a bottom of 99 ends at
    // 199, where converting 99 itself would give 198.
    for (qint64 tick : ticks)
        drawTrendColumn(backdrop_, device(xAtTime(tick)), device(area.top()),
                        device(area.bottom() + 1) - 1, grid);
    for (const Lane& lane : lanes_)
        drawLaneGrid(lane, grid, frame);
    QPainter painter(&backdrop_);
    drawTimeAxis(painter, ticks);
    for (const Lane& lane : lanes_)
        drawLaneLabels(painter, lane);
    if (lanes_.empty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter, "No series shown: click one in the list");
    }
}

QString TrendPlot::cursorText(qint64 timeMs) const {
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString("HH:mm:ss");
}

// Used both for drawing the label and for the area to repaint, so the two cannot differ.
QRect TrendPlot::cursorLabelRect(qint64 timeMs) const {
    const QRect area = plotRect();
    const int x = static_cast<int>(std::lround(xAtTime(timeMs)));
    const QRect box = fontMetrics().boundingRect(cursorText(timeMs)).adjusted(-4, -2, 4, 2);
    QRect label(0, area.bottom() + 2, box.width(), box.height());
    // Keeps the label inside the widget near the edges. The inner maximum keeps the clamp's bounds
    // in order when the widget is narrower than the label.
    label.moveLeft(std::clamp(x - box.width() / 2, 0, std::max(0, width() - box.width())));
    return label;
}

QRect TrendPlot::cursorArea(qint64 timeMs) const {
    // An empty rectangle for a time out of range, so nothing is repainted for a hidden cursor.
    if (timeMs < t0_ || timeMs > t1_)
        return {};
    const QRect area = plotRect();
    const int x = static_cast<int>(std::lround(xAtTime(timeMs)));
    return QRect(x - 1, area.top(), 3, area.height()) | cursorLabelRect(timeMs);
}

void TrendPlot::drawCursor(QPainter& painter) {
    if (cursorTime_ < t0_ || cursorTime_ > t1_)
        return;
    const QRect area = plotRect();
    const int x = static_cast<int>(std::lround(xAtTime(cursorTime_)));
    // Dashes as opaque rectangles: a dashed pen would go through the
    // painter's line stroker.
    const QColor text = palette().color(QPalette::Text);
    for (int y = area.top(); y <= area.bottom(); y += 6)
        painter.fillRect(QRect(x, y, 1, std::min(4, area.bottom() + 1 - y)), text);
    const QRect label = cursorLabelRect(cursorTime_);
    painter.fillRect(label, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(label, Qt::AlignCenter, cursorText(cursorTime_));
}

qint64 TrendPlot::timeStep() const {
    // About one tick per 110 pixels, with the width counted as at least two steps.
    return niceTimeStep(t1_ - t0_, std::max(plotRect().width() / 110, 2));
}

std::vector<qint64> TrendPlot::timeTicks() const {
    // Steps of a day or more fall on local midnight, shorter ones on the
    // local clock's round values.
    const qint64 step = timeStep();
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(t0_).offsetFromUtc() * 1000LL;
    std::vector<qint64> ticks;
    // Rounds down on the local clock, then goes one step on, so the first tick lies after t0_:
    // with no offset, 1000000 and a step of 600000 give 1200000.
    for (qint64 tick = ((t0_ + offset) / step + 1) * step - offset; tick <= t1_; tick += step)
        ticks.push_back(tick);
    return ticks;
}

void TrendPlot::drawTimeAxis(QPainter& painter, const std::vector<qint64>& ticks) {
    const QRect area = plotRect();
    const qint64 step = timeStep();
    const char* format = step >= 86400000       ? "dd.MM."
                         : t1_ - t0_ > 86400000 ? "dd. HH:mm"
                         : step >= 60000        ? "HH:mm"
                         : step >= 1000         ? "HH:mm:ss"
                                                : "HH:mm:ss.zzz";
    // Labels are made from UTC plus the offset: a local-time conversion per
    // label reads the time-zone data each time.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(t0_).offsetFromUtc() * 1000LL;
    // If the offset differs between the two ends, as across a daylight saving change, each label
    // is converted on its own.
    const bool offsetChanges =
        QDateTime::fromMSecsSinceEpoch(t1_).offsetFromUtc() * 1000LL != offset;
    const QColor text = palette().color(QPalette::Text);
    painter.setPen(text);
    const QFontMetrics metrics = painter.fontMetrics();
    for (qint64 tick : ticks) {
        const int x = static_cast<int>(std::lround(xAtTime(tick)));
        painter.fillRect(QRect(x, area.bottom(), 1, 5), text);
        // The shifted time read as UTC shows the local clock: tick 0 with an offset of 3600000
        // prints as 01:00.
        const QDateTime local = offsetChanges
                                    ? QDateTime::fromMSecsSinceEpoch(tick)
                                    : QDateTime::fromMSecsSinceEpoch(tick + offset, Qt::UTC);
        const QString text = local.toString(format);
        painter.drawText(x - metrics.horizontalAdvance(text) / 2,
                         area.bottom() + 6 + metrics.ascent(), text);
    }
    painter.drawText(
        QRect(area.left(), height() - metrics.height() - 2, area.width(), metrics.height()),
        Qt::AlignRight, "Time (local)");
}

// Grid and labels both take their step from here, which keeps each label on its line. A lane 200
// high spanning 0.46 aims at 5 steps and gets 0.1.
double TrendPlot::valueStep(const Lane& lane) const {
    return niceStep(lane.high - lane.low, std::max(lane.rect.height() / 40, 2));
}

void TrendPlot::drawLaneGrid(const Lane& lane, QRgb gridColor, QRgb frameColor) {
    const QRect& r = lane.rect;
    const double step = valueStep(lane);
    const double scale = r.height() / (lane.high - lane.low);
    const int left = device(r.left());
    const int right = device(r.right() + 1) - 1;
    const int top = device(r.top());
    const int bottom = device(r.bottom() + 1) - 1;
    // Starts at the first multiple of the step inside the lane. Rounding to logical pixels first,
    // as the labels do, keeps line and label level.
    for (double v = std::ceil(lane.low / step) * step; v <= lane.high; v += step)
        drawTrendRow(backdrop_, device(std::lround(r.bottom() - (v - lane.low) * scale)), left,
                     right, gridColor);
    // The border comes after the grid, so it covers a grid line that falls on the lane's edge.
    drawTrendRow(backdrop_, top, left, right, frameColor);
    drawTrendRow(backdrop_, bottom, left, right, frameColor);
    drawTrendColumn(backdrop_, left, top, bottom, frameColor);
    drawTrendColumn(backdrop_, right, top, bottom, frameColor);
}

void TrendPlot::drawLaneLabels(QPainter& painter, const Lane& lane) {
    const QRect& r = lane.rect;
    const QColor text = palette().color(QPalette::Text);
    const QFontMetrics metrics = painter.fontMetrics();
    const double step = valueStep(lane);
    const double scale = r.height() / (lane.high - lane.low);
    painter.setPen(text);
    for (double v = std::ceil(lane.low / step) * step; v <= lane.high; v += step) {
        const int y = static_cast<int>(std::lround(r.bottom() - (v - lane.low) * scale));
        // Repeated adding can leave a tiny remainder at zero, which would print as a negative
        // zero.
        const QString label = valueLabel(std::fabs(v) < step * 1e-6 ? 0.0 : v, step);
        painter.drawText(QRect(0, y - metrics.height() / 2, r.left() - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
}

void TrendPlot::drawLaneLines(const Lane& lane) {
    const QRect& r = lane.rect;
    const double scale = r.height() / (lane.high - lane.low) * ratio_;
    // Line points count x in columns of the last rebuild(), so they are scaled to physical pixels
    // here.
    const double columnWidth = static_cast<double>(r.width()) / columns_ * ratio_;
    const QRect clip(device(r.left()), device(r.top()), device(r.right() + 1) - device(r.left()),
                     device(r.bottom() + 1) - device(r.top()));
    std::vector<QPointF> points;
    for (int s : lane.series) {
        const QPen pen = trendSeriesPen(s, palette());
        std::vector<int> dash;
        // Each dash length is at least one pixel, since a short one could round to zero.
        if (pen.style() != Qt::SolidLine)
            for (qreal length : pen.dashPattern())
                dash.push_back(std::max(1, static_cast<int>(std::lround(length * ratio_))));
        for (const auto& line : lines_[static_cast<std::size_t>(s)]) {
            points.resize(line.size());
            // Turns the y axis over: the lane's low value lands on the clip's lower edge and its
            // high value on the top.
            for (std::size_t i = 0; i < line.size(); ++i)
                points[i] = QPointF(clip.left() + line[i].x() * columnWidth,
                                    clip.bottom() + 1 - (line[i].y() - lane.low) * scale);
            rasterizeTrendLine(frame_, clip, points, pen.color().rgb(), dash);
        }
    }
}

void TrendPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The number of columns and the lanes' places both depend on the size, so the buffer is
    // thinned again.
    rebuild();
}

void TrendPlot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // Colours and text change but not the lines' points, so redrawing is enough and the buffer
        // is not read.
        frameStale_ = true;
        update();
    }
}

void TrendPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit resetZoomRequested();
    } else if (event->button() == Qt::LeftButton && plotRect().contains(event->pos())) {
        dragging_ = true;
        // Both ends start equal, so a plain click has no width and stays below the zoom threshold
        // on release.
        dragFrom_ = dragTo_ = event->pos().x();
    }
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
    const QRect area = plotRect();
    // Clamped, so a drag carried past the plot selects up to its edge.
    const int x = std::clamp(event->pos().x(), area.left(), area.right());
    if (dragging_) {
        dragTo_ = x;
        update();
    }
    if (area.contains(event->pos()) || dragging_) {
        setCursorTime(timeAtX(x));
        emit cursorMoved(cursorTime_);
    }
}

void TrendPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    // Cleared before the signal goes out, so a repaint caused by the receiver no longer shows the
    // shading.
    dragging_ = false;
    update();
    // A click without a drag zooms nothing.
    if (std::abs(dragTo_ - dragFrom_) >= 4)
        emit zoomRequested(timeAtX(std::min(dragFrom_, dragTo_)),
                           timeAtX(std::max(dragFrom_, dragTo_)));
}

void TrendPlot::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // The factors are reciprocal: one notch in and one out return to the same range, apart from
    // rounding.
    const double factor = delta > 0 ? 0.8 : 1.25;
    const qint64 at = timeAtX(event->position().x());
    const auto scaled = [&](qint64 t) {
        // The time under the pointer keeps its place. Zooming in at 25000 turns 0 to 100000 into
        // 5000 to 85000.
        return at + static_cast<qint64>(std::llround(static_cast<double>(t - at) * factor));
    };
    emit zoomRequested(scaled(t0_), scaled(t1_));
    event->accept();
}

void TrendPlot::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!dragging_) {
        // A time of -1 lies before any range that starts at or after the epoch, so the cursor is
        // not drawn; receivers of the signal get the same value. During a drag the cursor stays.
        setCursorTime(-1);
        emit cursorMoved(-1);
    }
}
