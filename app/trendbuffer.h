// The trend's memory: the last 7 days of measurement cycles (up to the
// fastest cycle's count), each with a value per quantity and phase, held in
// a min/max pyramid (trendpyramid.h), and the reduction of a time range to
// pixel columns that the trend draws. Memory stays bounded, and a redraw
// costs per column, not per point.
//
// Plain logic, GUI thread only.
#pragma once

#include "measurementsample.h"
#include "trendpyramid.h"

#include <QPointF>

#include <cstdint>
#include <vector>

// One series per quantity and phase: index quantity * PHASE_COUNT + phase - 1.
static_assert(TREND_SERIES_COUNT == QUANTITY_COUNT * PHASE_COUNT);
constexpr int trendSeries(Quantity quantity, int phase) {
    return static_cast<int>(quantity) * PHASE_COUNT + phase - 1;
}

struct TrendPoint {
    qint64 timeMs = 0; // since the epoch
    // The line breaks before this point: polling had stopped.
    bool gapBefore = false;
    TrendValues values{};
};

class TrendBuffer {
public:
    static constexpr qint64 DAY_MS = 24LL * 3600 * 1000;
    static constexpr qint64 WEEK_MS = 7 * DAY_MS;
    // The shortest cycle (one phase, 13 ticks of 60 ms) fills a week with
    // this many points; three-phase cycles (29 ticks) fill less than half.
    static constexpr std::size_t WEEK_CAPACITY = WEEK_MS / (13 * 60) + 1;
    // Samples further apart than this are not joined by a line.
    static constexpr qint64 STALE_MS = 10000;

    explicit TrendBuffer(std::size_t capacity = WEEK_CAPACITY, qint64 spanMs = WEEK_MS);

    // A non-finite value is kept as "no value": it is never drawn.
    void append(const MeasurementSample& sample);
    void append(const TrendPoint& point);
    // Polling stopped: the next point starts a new line.
    void breakLine() { breakPending_ = true; }
    void clear();

    std::size_t size() const { return pyramid_.size(); }
    std::size_t capacity() const { return capacity_; }
    // Oldest first.
    TrendPoint at(std::size_t index) const;
    qint64 timeAt(std::size_t index) const { return times_[first() + index]; }
    float valueAt(std::size_t index, int series) const {
        return pyramid_.value(first() + index, series);
    }
    // The first point at or after TimeMs (size() when none).
    std::size_t lowerBound(qint64 timeMs) const;
    // Statistics of every series over points [From, To).
    TrendStatsRow stats(std::size_t from, std::size_t to) const;
    // Statistics over the points with T0 <= time <= T1.
    TrendStatsRow statsBetween(qint64 t0, qint64 t1) const;
    // Whether a line break lies before any point in [From, To).
    bool gapIn(std::size_t from, std::size_t to) const;
    const TrendPyramid& pyramid() const { return pyramid_; }

private:
    std::uint64_t first() const { return pyramid_.begin(); }
    void dropBefore(std::uint64_t n);

    TrendPyramid pyramid_;
    ChunkedRun<qint64, 4096> times_;
    // The points a line break lies before, by number, oldest first.
    std::vector<std::uint64_t> gaps_;
    std::size_t capacity_;
    qint64 spanMs_;
    bool breakPending_ = false;
};

// One series' line across the pixel columns of a time range: x in columns
// (the middle of column c is c + 0.5), one polyline per unbroken stretch.
using TrendLines = std::vector<std::vector<QPointF>>;

// The points between T0 and T1 (ms since the epoch) reduced to the minimum
// and maximum of each of Columns equal time columns, for each series in
// Series (others stay empty). A line joins neighbouring columns with values
// and breaks where polling stopped, unless the break is too narrow to see at
// this scale. The neighbours just outside the range make the lines run to
// the edges.
std::vector<TrendLines> decimateTrend(const TrendBuffer& buffer, const std::vector<int>& series,
                                      qint64 t0, qint64 t1, int columns);

// "U1_V" and the like: the column of a series.
QString trendSeriesColumn(int series);
// The points of the given series between T0 and T1 as the recording's CSV:
// time, seconds since T0, one column per series.
QByteArray trendCsv(const TrendBuffer& buffer, const std::vector<int>& series, qint64 t0,
                    qint64 t1);
