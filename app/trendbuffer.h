// The trend's memory: the last 24 hours of measurement cycles in a ring of
// fixed capacity, and the decimated view that the trend window draws (the
// minimum and maximum of each pixel column), so memory stays bounded and a
// redraw costs one pass over the shown range however long the run was.
//
// Plain logic, GUI thread only.
#pragma once

#include "measurementsample.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

// One series per quantity and phase: index quantity * PHASE_COUNT + phase - 1.
constexpr int TREND_SERIES_COUNT = QUANTITY_COUNT * PHASE_COUNT;
constexpr int trendSeries(Quantity quantity, int phase) {
    return static_cast<int>(quantity) * PHASE_COUNT + phase - 1;
}

struct TrendPoint {
    qint64 timeMs = 0; // since the epoch
    // The line breaks before this point: polling had stopped.
    bool gapBefore = false;
    std::array<float, TREND_SERIES_COUNT> values{};
};

class TrendBuffer {
public:
    static constexpr qint64 DAY_MS = 24LL * 3600 * 1000;
    // The shortest cycle (one phase, 13 ticks of 60 ms) fills a day with
    // this many points.
    static constexpr std::size_t DAY_CAPACITY = DAY_MS / (13 * 60) + 1;
    // Samples further apart than this are not joined by a line.
    static constexpr qint64 STALE_MS = 10000;

    explicit TrendBuffer(std::size_t capacity = DAY_CAPACITY, qint64 spanMs = DAY_MS);

    void append(const MeasurementSample& sample);
    void append(const TrendPoint& point);
    // Polling stopped: the next point starts a new line.
    void breakLine() { breakPending_ = true; }
    void clear();

    std::size_t size() const { return points_.size(); }
    std::size_t capacity() const { return capacity_; }
    // Oldest first.
    const TrendPoint& at(std::size_t index) const { return points_[index]; }
    // The first point at or after TimeMs (size() when none).
    std::size_t lowerBound(qint64 timeMs) const;

private:
    // A deque grows and shrinks in blocks, so a short run holds little.
    std::deque<TrendPoint> points_;
    std::size_t capacity_;
    qint64 spanMs_;
    bool breakPending_ = false;
};

// The points of one series between T0 and T1 (ms since the epoch) reduced to
// at most the minimum and the maximum of each of Columns equal time columns,
// in time order, one polyline per unbroken stretch. The neighbours just
// outside the range are included, so lines run to the edges.
std::vector<std::vector<QPointF>> decimateTrend(const TrendBuffer& buffer, int series, qint64 t0,
                                                qint64 t1, int columns);

// "U1_V" and the like: the column of a series.
QString trendSeriesColumn(int series);
// The points of the given series between T0 and T1 as the recording's CSV:
// time, seconds since T0, one column per series.
QByteArray trendCsv(const TrendBuffer& buffer, const std::vector<int>& series, qint64 t0,
                    qint64 t1);
