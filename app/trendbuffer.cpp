#include "trendbuffer.h"

#include "csvrecorder.h"

#include <algorithm>
#include <cmath>

TrendBuffer::TrendBuffer(std::size_t capacity, qint64 spanMs)
    : capacity_(std::max<std::size_t>(capacity, 1)), spanMs_(spanMs) {}

void TrendBuffer::append(const MeasurementSample& sample) {
    TrendPoint point;
    point.timeMs = sample.time.toMSecsSinceEpoch();
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        for (int p = 1; p <= PHASE_COUNT; ++p)
            point.values[trendSeries(Quantity(q), p)] =
                p <= sample.phases ? static_cast<float>(sample.values[q][p - 1]) : NAN;
    append(point);
}

void TrendBuffer::append(const TrendPoint& incoming) {
    TrendPoint point = incoming;
    if (!points_.empty()) {
        const qint64 last = points_.back().timeMs;
        if (breakPending_ || point.timeMs - last > STALE_MS || point.timeMs < last)
            point.gapBefore = true;
    }
    breakPending_ = false;
    // The clock was set back: points now ahead of it would leave the buffer
    // out of time order, which every look-up by time relies on.
    while (!points_.empty() && points_.back().timeMs > point.timeMs)
        points_.pop_back();
    // Drop what has fallen out of the span or past the capacity.
    while (!points_.empty() &&
           (point.timeMs - points_.front().timeMs > spanMs_ || points_.size() >= capacity_))
        points_.pop_front();
    points_.push_back(point);
}

void TrendBuffer::clear() {
    points_ = {};
    breakPending_ = false;
}

std::size_t TrendBuffer::lowerBound(qint64 timeMs) const {
    std::size_t low = 0;
    std::size_t high = points_.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (at(mid).timeMs < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::vector<std::vector<QPointF>> decimateTrend(const TrendBuffer& buffer, int series, qint64 t0,
                                                qint64 t1, int columns) {
    std::vector<std::vector<QPointF>> lines;
    if (buffer.size() == 0 || t1 <= t0 || columns < 1)
        return lines;
    std::size_t first = buffer.lowerBound(t0);
    if (first > 0)
        --first;
    std::size_t last = buffer.lowerBound(t1);
    if (last < buffer.size())
        ++last;
    const double columnMs = static_cast<double>(t1 - t0) / columns;

    // The stretch being built, and the column being reduced.
    std::vector<QPointF>* line = nullptr;
    long column = 0;
    bool columnOpen = false;
    QPointF low;
    QPointF high;
    auto closeColumn = [&] {
        if (!columnOpen)
            return;
        if (low == high) {
            line->push_back(low);
        } else if (low.x() <= high.x()) {
            line->push_back(low);
            line->push_back(high);
        } else {
            line->push_back(high);
            line->push_back(low);
        }
        columnOpen = false;
    };
    bool gap = false;
    for (std::size_t i = first; i < last; ++i) {
        const TrendPoint& point = buffer.at(i);
        const double value = point.values[static_cast<std::size_t>(series)];
        if (point.gapBefore || std::isnan(value))
            gap = true;
        if (std::isnan(value))
            continue;
        const QPointF p(static_cast<double>(point.timeMs), value);
        const long c = static_cast<long>(std::floor((p.x() - static_cast<double>(t0)) / columnMs));
        // A gap within a pixel column or between two neighbouring ones cannot
        // be seen at this scale: breaking the line there would only multiply
        // the pieces drawn (a flaky link can leave thousands in a day).
        if (gap && line && c > column + 1) {
            closeColumn();
            line = nullptr;
        }
        gap = false;
        if (!line) {
            lines.emplace_back();
            line = &lines.back();
        }
        if (!columnOpen || c != column) {
            closeColumn();
            column = c;
            columnOpen = true;
            low = high = p;
        } else if (value < low.y()) {
            low = p;
        } else if (value > high.y()) {
            high = p;
        }
    }
    closeColumn();
    return lines;
}

QString trendSeriesColumn(int series) {
    return quantityColumn(Quantity(series / PHASE_COUNT), series % PHASE_COUNT + 1);
}

QByteArray trendCsv(const TrendBuffer& buffer, const std::vector<int>& series, qint64 t0,
                    qint64 t1) {
    QString text = QStringLiteral("time,elapsed_s");
    for (int s : series)
        text += ',' + trendSeriesColumn(s);
    text += '\n';
    for (std::size_t i = buffer.lowerBound(t0); i < buffer.size() && buffer.at(i).timeMs <= t1;
         ++i) {
        const TrendPoint& p = buffer.at(i);
        text += csvTimestamp(QDateTime::fromMSecsSinceEpoch(p.timeMs)) + ',' +
                QString::number(static_cast<double>(p.timeMs - t0) / 1000.0, 'f', 3);
        for (int s : series)
            text += ',' + csvNumber(p.values[static_cast<std::size_t>(s)], 7);
        text += '\n';
    }
    return text.toUtf8();
}
