/*
 * Writes trend lines, grid lines and translucent boxes directly into the 32-bit pixels of a
 * QImage. Each drawing function first cuts its shape to the image, then computes pixel addresses
 * from the row stride or scan line. Dashed drawing asks DashPattern, pixel by pixel along the
 * line, whether to paint. The pixels written are opaque, which keeps them valid in a premultiplied
 * format.
 */
#include "trendraster.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Even entries of the list are drawn lengths and odd ones gaps. It keeps a reference, so the list
// must outlive the pattern.
class DashPattern {
public:
    explicit DashPattern(const std::vector<int>& dash) : dash_(dash) {
        period_ = std::accumulate(dash_.begin(), dash_.end(), 0);
    }
    bool on(int column) const {
        if (period_ <= 0)
            return true;
        // The second modulo brings a negative column into 0..period-1. With {7, 4} the period is
        // 11: column 25 gives 3, inside the 7 drawn; column 19 gives 8, one into the gap.
        int at = ((column % period_) + period_) % period_;
        for (std::size_t i = 0; i < dash_.size(); ++i) {
            if (at < dash_[i])
                return i % 2 == 0;
            at -= dash_[i];
        }
        return true;
    }

private:
    const std::vector<int>& dash_;
    int period_ = 0;
};

} // namespace

void rasterizeTrendLine(QImage& image, const QRect& clip, const std::vector<QPointF>& points,
                        QRgb color, const std::vector<int>& dash) {
    const QRect area = clip & image.rect();
    if (points.empty() || area.isEmpty())
        return;
    const QRgb pixel = color | 0xff000000u;
    // scanLine() checks for sharing on every call; the address of row 0 and
    // the stride are taken once.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const DashPattern pattern(dash);
    // Fills one column between two heights given in either order: 10.2 to 12.7 paints rows 10 to
    // 13.
    auto span = [&](int column, double y0, double y1) {
        if (column < area.left() || column > area.right() || !pattern.on(column))
            return;
        if (y0 > y1)
            std::swap(y0, y1);
        // Two pixels thick: the run and the row below it.
        const int top = std::max(static_cast<int>(std::floor(y0)), area.top());
        const int bottom = std::min(static_cast<int>(std::floor(y1)) + 1, area.bottom());
        for (int y = top; y <= bottom; ++y)
            reinterpret_cast<QRgb*>(bits + y * stride)[column] = pixel;
    };
    if (points.size() == 1) {
        span(static_cast<int>(std::floor(points[0].x())), points[0].y(), points[0].y());
        return;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i];
        const QPointF b = points[i + 1];
        // Clamping to one column beyond the area keeps a segment that reaches far outside from
        // looping over columns nobody sees; span drops the extra ones.
        const int first = std::max(static_cast<int>(std::floor(a.x())), area.left() - 1);
        const int last = std::min(static_cast<int>(std::floor(b.x())), area.right() + 1);
        if (first == last || b.x() <= a.x()) { // within one column
            span(static_cast<int>(std::floor(a.x())), a.y(), b.y());
            continue;
        }
        // From (2.5, 10) to (4.5, 14) the slope is 2: column 2 covers heights 10 to 11, column 3
        // covers 11 to 13, column 4 covers 13 to 14.
        const double slope = (b.y() - a.y()) / (b.x() - a.x());
        for (int c = first; c <= last; ++c) {
            // The part of the segment inside column c.
            const double x0 = std::max(a.x(), static_cast<double>(c));
            const double x1 = std::min(b.x(), static_cast<double>(c + 1));
            if (x1 < x0)
                continue;
            span(c, a.y() + (x0 - a.x()) * slope, a.y() + (x1 - a.x()) * slope);
        }
    }
}

void drawTrendColumn(QImage& image, int x, int y0, int y1, QRgb color,
                     const std::vector<int>& dash) {
    if (x < 0 || x >= image.width())
        return;
    const int top = std::max(std::min(y0, y1), 0);
    const int bottom = std::min(std::max(y0, y1), image.height() - 1);
    const QRgb pixel = color | 0xff000000u;
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const DashPattern pattern(dash);
    // The dash counts from the topmost row drawn, after clipping.
    for (int y = top; y <= bottom; ++y)
        if (pattern.on(y - top))
            reinterpret_cast<QRgb*>(bits + y * stride)[x] = pixel;
}

void drawTrendRow(QImage& image, int y, int x0, int x1, QRgb color) {
    if (y < 0 || y >= image.height())
        return;
    const int left = std::max(std::min(x0, x1), 0);
    const int right = std::min(std::max(x0, x1), image.width() - 1);
    // std::fill needs an ordered range, so a row wholly beside the image ends here.
    if (left > right)
        return;
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(row + left, row + right + 1, color | 0xff000000u);
}

QRgb blendedTrendColor(QRgb over, QRgb under, int alpha) {
    // Adding 127 rounds to nearest: 200 over 100 at alpha 50 gives 30627 / 255 = 120, where plain
    // division would give 119.
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

void blendTrendRect(QImage& image, const QRect& rect, QRgb color, int alpha) {
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            row[x] = blendedTrendColor(color, row[x], alpha);
    }
}
