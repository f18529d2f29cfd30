/*
 * Stores timed points and reduces them for drawing and export. A point has one number that finds
 * its values in pyramid_, its time in times_ and, if the line breaks before it, its entry in
 * gaps_, so dropping points has to touch all three. Callers pass an index counted from the oldest
 * point, and first() is added to turn it into the number. Appending keeps the times in ascending
 * order; lowerBound relies on that, and the statistics, decimateTrend and trendCsv rely on
 * lowerBound to turn times into indices.
 */
#include "trendbuffer.h"

#include "csvrecorder.h"

#include <algorithm>
#include <cmath>

// A capacity of 0 is raised to 1: append makes room by keeping capacity_ - 1 old points, which has
// no meaning for 0.
TrendBuffer::TrendBuffer(std::size_t capacity, qint64 spanMs)
    : pyramid_(std::max<std::size_t>(capacity, 1)), capacity_(std::max<std::size_t>(capacity, 1)),
      spanMs_(spanMs) {}

void TrendBuffer::append(const MeasurementSample& sample) {
    TrendPoint point;
    point.timeMs = sample.time.toMSecsSinceEpoch();
    // Phases the sample does not have become NAN, so a one-phase sample still fills the slots of
    // every series.
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        for (int p = 1; p <= PHASE_COUNT; ++p)
            point.values[static_cast<std::size_t>(trendSeries(Quantity(q), p))] =
                p <= sample.phases ? static_cast<float>(sample.values[q][p - 1]) : NAN;
    append(point);
}

void TrendBuffer::append(const TrendPoint& incoming) {
    TrendPoint point = incoming;
    // An overflowing or infinite number is no measurement: kept as none, so
    // it can neither be drawn nor stretch an axis.
    for (float& v : point.values)
        if (!std::isfinite(v))
            v = NAN;
    // A break comes from breakLine(), from more than STALE_MS since the last point, or from a time
    // before the last one. It is judged here, before the later points are dropped, since
    // afterwards the step back could no longer be seen.
    if (size() > 0) {
        const qint64 last = times_[pyramid_.end() - 1];
        if (breakPending_ || point.timeMs - last > STALE_MS || point.timeMs < last)
            point.gapBefore = true;
    }
    breakPending_ = false;
    // The clock was set back: points now ahead of it would leave the buffer
    // out of time order, which every look-up by time relies on.
    if (size() > 0 && times_[pyramid_.end() - 1] > point.timeMs) {
        // Searching for timeMs + 1 keeps points of the same millisecond and drops only later ones.
        // Breaks from keep on must go too, because those numbers are given out again.
        const std::uint64_t keep = first() + lowerBound(point.timeMs + 1);
        pyramid_.dropFrom(keep);
        times_.dropFrom(keep);
        while (!gaps_.empty() && gaps_.back() >= keep)
            gaps_.pop_back();
    }
    // Drop what has fallen out of the span or past the capacity.
    std::uint64_t oldest = first();
    // Leaves room for the new point: with capacity 3 and points 0, 1 and 2, end() is 3 and oldest
    // becomes 1, so 1 and 2 stay and the new point is number 3.
    if (size() >= capacity_)
        oldest = pyramid_.end() + 1 - capacity_;
    while (oldest < pyramid_.end() && point.timeMs - times_[oldest] > spanMs_)
        ++oldest;
    if (oldest != first())
        dropBefore(oldest);
    if (size() == 0) // nothing before it to break from
        point.gapBefore = false;
    // end() is the number the new point is about to get, so this has to come before the append.
    // Numbers are added in rising order, which keeps gaps_ sorted for the binary searches.
    if (point.gapBefore)
        gaps_.push_back(pyramid_.end());
    times_.push() = point.timeMs;
    pyramid_.append(point.values);
}

void TrendBuffer::dropBefore(std::uint64_t n) {
    pyramid_.dropBefore(n);
    times_.dropBefore(n);
    // A break numbered n itself stays, since its point stays.
    gaps_.erase(gaps_.begin(), std::lower_bound(gaps_.begin(), gaps_.end(), n));
}

void TrendBuffer::clear() {
    dropBefore(pyramid_.end());
    pyramid_.clear();
    // A pending break refers to the points just removed, so it goes with them.
    breakPending_ = false;
}

// The index must be below size(); it is not checked here.
TrendPoint TrendBuffer::at(std::size_t index) const {
    const std::uint64_t n = first() + index;
    TrendPoint p;
    p.timeMs = times_[n];
    p.gapBefore = std::binary_search(gaps_.begin(), gaps_.end(), n);
    p.values = pyramid_.values(n);
    return p;
}

std::size_t TrendBuffer::lowerBound(qint64 timeMs) const {
    std::size_t low = 0;
    std::size_t high = size();
    // Points before low are earlier than timeMs, points from high on are not; the two meet at the
    // answer, the first of several equal times.
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (timeAt(mid) < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

TrendStatsRow TrendBuffer::stats(std::size_t from, std::size_t to) const {
    TrendStatsRow row;
    pyramid_.stats(first() + from, first() + to, row);
    return row;
}

TrendStatsRow TrendBuffer::statsBetween(qint64 t0, qint64 t1) const {
    // Times are whole milliseconds, so searching for t1 + 1 includes the points at t1 itself.
    return stats(lowerBound(t0), lowerBound(t1 + 1));
}

bool TrendBuffer::gapIn(std::size_t from, std::size_t to) const {
    const auto found = std::lower_bound(gaps_.begin(), gaps_.end(), first() + from);
    return found != gaps_.end() && *found < first() + to;
}

namespace {

// A line's end far outside the columns is moved onto the line, one column
// outside: the stroke stays the same where it shows, and painting never
// meets huge coordinates.
void clipEnds(std::vector<QPointF>& line, double columns) {
    auto onto = [](const QPointF& outside, const QPointF& inside, double x) {
        // For example, an end at (-99.5, 0) next to (0.5, 10) gives f = -1.5 / -100 = 0.015, and
        // the end moves to (-1, 9.85).
        const double f = (x - inside.x()) / (outside.x() - inside.x());
        return QPointF(x, inside.y() + f * (outside.y() - inside.y()));
    };
    if (line.size() >= 2 && line.front().x() < -1)
        line.front() = onto(line.front(), line[1], -1);
    if (line.size() >= 2 && line.back().x() > columns + 1)
        line.back() = onto(line.back(), line[line.size() - 2], columns + 1);
}

} // namespace

std::vector<TrendLines> decimateTrend(const TrendBuffer& buffer, const std::vector<int>& series,
                                      qint64 t0, qint64 t1, int columns) {
    std::vector<TrendLines> result(TREND_SERIES_COUNT);
    if (buffer.size() == 0 || t1 <= t0 || columns < 1 || series.empty())
        return result;
    const double columnMs = static_cast<double>(t1 - t0) / columns;
    const auto count = static_cast<std::size_t>(columns);

    // Columns -1 and `columns` stand for the neighbours outside the range.
    std::vector<std::size_t> bounds(count + 1);
    // Rounded up because times are whole: 1000 ms over 3 columns start at 0, 334 and 667 ms after
    // t0. The last bound uses t1 + 1, so a point exactly at t1 falls into the last column.
    for (std::size_t c = 0; c < count; ++c)
        bounds[c] = buffer.lowerBound(t0 + static_cast<qint64>(std::ceil(columnMs * c)));
    bounds[count] = buffer.lowerBound(t1 + 1);
    std::vector<TrendValues> low(count);
    std::vector<TrendValues> high(count);
    std::vector<char> gap(count, 0);
    const std::uint64_t first = buffer.pyramid().begin();
    for (std::size_t c = 0; c < count; ++c) {
        if (bounds[c] == bounds[c + 1])
            continue;
        // Starting from reversed infinities leaves low above high for a series without a value in
        // the column, which the drawing loop tests for.
        low[c].fill(std::numeric_limits<float>::infinity());
        high[c].fill(-std::numeric_limits<float>::infinity());
        buffer.pyramid().minMax(first + bounds[c], first + bounds[c + 1], low[c], high[c]);
        gap[c] = buffer.gapIn(bounds[c], bounds[c + 1]);
    }

    for (int s : series) {
        const auto si = static_cast<std::size_t>(s);
        TrendLines& lines = result[si];
        std::vector<QPointF>* line = nullptr;
        double lastColumn = 0;
        double lastY = 0;
        bool brokenSince = false; // a break or a point without value since the last column drawn
        auto add = [&](double column, double x, float lowValue, float highValue, bool breakBefore) {
            // A break shows only if at least one column lies between: after column 10 the line
            // runs on into 11, but a break before 12 starts a new one. Empty columns without a
            // break are bridged.
            if (line && (breakBefore || brokenSince) && column > lastColumn + 1)
                line = nullptr;
            if (!line) {
                // Adding a stretch may move the existing ones in memory, so the pointer is taken
                // again from the new last element.
                lines.emplace_back();
                line = &lines.back();
            }
            const double lo = lowValue;
            const double hi = highValue;
            // The end nearer to the last y comes first, to avoid an extra stroke across the
            // column: from 9, a column of 2 to 8 is drawn as 8, then 2.
            if (lo == hi) {
                line->emplace_back(x, lo);
            } else if (line->size() > 1 && std::fabs(lastY - hi) < std::fabs(lastY - lo)) {
                line->emplace_back(x, hi);
                line->emplace_back(x, lo);
            } else {
                line->emplace_back(x, lo);
                line->emplace_back(x, hi);
            }
            lastY = line->back().y();
            lastColumn = column;
            brokenSince = false;
        };
        auto neighbour = [&](std::size_t index, bool breakBefore) {
            const float v = buffer.valueAt(index, s);
            // Left of the range x is negative, and right of it x is above columns; floor gives the
            // matching column number for the break test.
            const double x = (static_cast<double>(buffer.timeAt(index) - t0)) / columnMs;
            if (std::isnan(v))
                brokenSince = true;
            else
                add(std::floor(x), x, v, v, breakBefore);
        };
        if (bounds[0] > 0)
            neighbour(bounds[0] - 1, false);
        for (std::size_t c = 0; c < count; ++c) {
            if (bounds[c] == bounds[c + 1])
                continue;
            if (low[c][si] > high[c][si]) { // points, none with a value
                brokenSince = true;
                continue;
            }
            add(static_cast<double>(c), static_cast<double>(c) + 0.5, low[c][si], high[c][si],
                gap[c] != 0);
        }
        if (bounds[count] < buffer.size())
            neighbour(bounds[count], buffer.gapIn(bounds[count], bounds[count] + 1));
        // Stretches made only of an outside neighbour do not show.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::vector<QPointF>& l) {
                                       return l.size() == 1 && (l[0].x() < 0 || l[0].x() > columns);
                                   }),
                    lines.end());
        for (auto& l : lines)
            clipEnds(l, columns);
    }
    return result;
}

QString trendSeriesColumn(int series) {
    // Reverses trendSeries(): if PHASE_COUNT is 3, series 4 is quantity 1, phase 2.
    return quantityColumn(Quantity(series / PHASE_COUNT), series % PHASE_COUNT + 1);
}

QByteArray trendCsv(const TrendBuffer& buffer, const std::vector<int>& series, qint64 t0,
                    qint64 t1) {
    QByteArray text = "time,elapsed_s";
    for (int s : series)
        text += ',' + trendSeriesColumn(s).toUtf8();
    text += '\n';
    // Both ends are included. The elapsed seconds count from t0, not from the first point written,
    // so a point 1500 ms after t0 gets 1.500.
    for (std::size_t i = buffer.lowerBound(t0); i < buffer.size() && buffer.timeAt(i) <= t1; ++i) {
        const qint64 time = buffer.timeAt(i);
        QString row = csvTimestamp(QDateTime::fromMSecsSinceEpoch(time)) + ',' +
                      QString::number(static_cast<double>(time - t0) / 1000.0, 'f', 3);
        for (int s : series)
            row += ',' + csvNumber(buffer.valueAt(i, s), 7);
        row += '\n';
        text += row.toUtf8();
    }
    return text;
}
