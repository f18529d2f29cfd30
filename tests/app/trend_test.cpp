// The trend's memory without a window: the min/max pyramid against a plain
// scan, a week in the buffer, values that are no numbers, the reduction to
// pixel columns, and reading a recording back for review.
#include "trendbuffer.h"
#include "trendcsvreader.h"

#include <QBuffer>
#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TrendValues pseudoRandomValues(std::uint32_t& seed) {
    TrendValues v;
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        // One value in sixteen is missing.
        x = (seed >> 28) == 0 ? NAN : static_cast<float>(seed >> 8) / 65536.0f - 128.0f;
    }
    return v;
}

// The statistics of [From, To) by looking at every point.
TrendStatsRow scan(const TrendPyramid& pyramid, std::uint64_t from, std::uint64_t to) {
    TrendStatsRow row;
    for (std::uint64_t n = from; n < to; ++n)
        for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
            const float v = pyramid.value(n, s);
            if (std::isnan(v))
                continue;
            TrendStats& st = row[static_cast<std::size_t>(s)];
            st.min = std::min(st.min, v);
            st.max = std::max(st.max, v);
            st.sum += v;
            ++st.count;
        }
    return row;
}

void expectSameStats(const TrendPyramid& pyramid, std::uint64_t from, std::uint64_t to) {
    SCOPED_TRACE(::testing::Message() << "[" << from << ", " << to << ")");
    TrendStatsRow fast;
    pyramid.stats(from, to, fast);
    const TrendStatsRow slow = scan(pyramid, from, to);
    TrendValues low;
    TrendValues high;
    low.fill(INFINITY);
    high.fill(-INFINITY);
    pyramid.minMax(from, to, low, high);
    for (std::size_t s = 0; s < fast.size(); ++s) {
        EXPECT_EQ(fast[s].min, slow[s].min) << s;
        EXPECT_EQ(fast[s].max, slow[s].max) << s;
        EXPECT_EQ(low[s], slow[s].min) << s;
        EXPECT_EQ(high[s], slow[s].max) << s;
        EXPECT_EQ(fast[s].count, slow[s].count) << s;
        EXPECT_NEAR(fast[s].sum, slow[s].sum, 1e-6 * (1 + std::fabs(slow[s].sum))) << s;
    }
}

TEST(TrendPyramid, MinMaxSumAndCountOfAnyRangeMatchAPlainScan) {
    TrendPyramid pyramid(100000);
    ASSERT_GE(pyramid.bucketSpan(pyramid.levelCount() - 1), 100000u);
    std::uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i)
        pyramid.append(pseudoRandomValues(seed));
    const struct {
        std::uint64_t from, to;
    } ranges[] = {
        {0, 0},        {0, 1},       {3, 17},        {16, 32},   {15, 33},
        {0, 20000},    {1234, 4321}, {19999, 20000}, {64, 1024}, {63, 1025},
        {4095, 16385}, {17, 19983},  {5000, 5016},
    };
    for (const auto& r : ranges)
        expectSameStats(pyramid, r.from, r.to);

    // The oldest dropped: buckets that straddle the new start are never
    // taken whole, so no dropped point counts.
    pyramid.dropBefore(1001);
    EXPECT_EQ(pyramid.begin(), 1001u);
    for (const auto& r : {std::pair<std::uint64_t, std::uint64_t>{1001, 20000},
                          {1001, 4097},
                          {1024, 1040},
                          {0, 3000}})
        expectSameStats(pyramid, std::max<std::uint64_t>(r.first, 1001), r.second);

    // The newest taken back (a clock set back), then appended again: the
    // partial last buckets are whole again.
    pyramid.dropFrom(12345);
    EXPECT_EQ(pyramid.end(), 12345u);
    for (int i = 0; i < 3000; ++i)
        pyramid.append(pseudoRandomValues(seed));
    for (const auto& r : {std::pair<std::uint64_t, std::uint64_t>{1001, 15345},
                          {12000, 12400},
                          {12288, 15345},
                          {4096, 15000}})
        expectSameStats(pyramid, r.first, r.second);
}

TEST(TrendBuffer, HoldsAWeekOfTheFastestThreePhaseCycleForAll24Series) {
    TrendBuffer buffer;
    constexpr qint64 cycleMs = 29 * 60; // three phases
    constexpr qint64 weekCycles = TrendBuffer::WEEK_MS / cycleMs;
    TrendPoint p;
    for (qint64 n = 0; n < weekCycles + 1000; ++n) {
        p.timeMs = 1'700'000'000'000 + n * cycleMs;
        p.values.fill(static_cast<float>(n % 1000));
        buffer.append(p);
    }
    // Everything younger than a week stays, the rest went.
    const qint64 last = buffer.timeAt(buffer.size() - 1);
    EXPECT_GE(static_cast<qint64>(buffer.size()), weekCycles);
    EXPECT_LE(last - buffer.timeAt(0), TrendBuffer::WEEK_MS);
    EXPECT_GT(last - buffer.timeAt(0), TrendBuffer::WEEK_MS - cycleMs);
    // The fastest cycle of all (one phase) still fits a week.
    EXPECT_GE(TrendBuffer::WEEK_CAPACITY * 13 * 60, static_cast<std::size_t>(TrendBuffer::WEEK_MS));
    const TrendStatsRow week = buffer.stats(0, buffer.size());
    EXPECT_EQ(week[23].min, 0.0f);
    EXPECT_EQ(week[23].max, 999.0f);
}

TEST(TrendBuffer, NonFiniteValuesAreKeptAsNoValueAndNeverDrawn) {
    TrendBuffer buffer;
    const float bad[] = {INFINITY, -INFINITY, NAN};
    for (int i = 0; i < 6; ++i) {
        TrendPoint p;
        p.timeMs = i * 1000;
        p.values.fill(1.0f);
        if (i % 2)
            p.values[0] = bad[i / 2];
        buffer.append(p);
    }
    MeasurementSample sample;
    sample.time = QDateTime::fromMSecsSinceEpoch(6000);
    sample.values[0][0] = 1e300; // beyond a float: infinite once stored
    buffer.append(sample);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        EXPECT_TRUE(std::isfinite(buffer.valueAt(i, 0)) == (i % 2 == 0 && i != 6)) << i;
    const TrendStatsRow stats = buffer.stats(0, buffer.size());
    EXPECT_EQ(stats[0].count, 3u);
    EXPECT_EQ(stats[0].max, 1.0f);
    const auto drawn = decimateTrend(buffer, {0}, 0, 7000, 7);
    for (const auto& line : drawn[0])
        for (const QPointF& point : line)
            EXPECT_EQ(point.y(), 1.0) << point.x();
}

TrendPoint point(qint64 ms, float value) {
    TrendPoint p;
    p.timeMs = ms;
    p.values.fill(NAN);
    p.values[0] = value;
    return p;
}

std::pair<double, double> yRange(const std::vector<QPointF>& line) {
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const QPointF& p : line) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    return {lo, hi};
}

TEST(TrendBuffer, KeepsTheNewestWithinCapacityAndSpan) {
    TrendBuffer byCount(100, TrendBuffer::DAY_MS);
    for (int i = 0; i < 1000; ++i)
        byCount.append(point(i * 1000LL, static_cast<float>(i)));
    ASSERT_EQ(byCount.size(), 100u);
    EXPECT_EQ(byCount.at(0).values[0], 900.0f);
    EXPECT_EQ(byCount.at(99).values[0], 999.0f);

    TrendBuffer bySpan(1000, 10000);
    for (int i = 0; i < 100; ++i)
        bySpan.append(point(i * 1000LL, static_cast<float>(i)));
    EXPECT_EQ(bySpan.size(), 11u); // 89 s to 99 s
    EXPECT_EQ(bySpan.at(0).timeMs, 89000);
    EXPECT_EQ(bySpan.lowerBound(95500), 7u);

    // The clock set back: what lies ahead of the new time goes, so the
    // buffer stays in time order for the look-ups, and the line breaks.
    TrendBuffer setBack;
    for (int i = 0; i < 10; ++i)
        setBack.append(point(100000 + i * 1000LL, static_cast<float>(i)));
    setBack.append(point(104500, 42.0f));
    ASSERT_EQ(setBack.size(), 6u);
    EXPECT_EQ(setBack.at(4).timeMs, 104000);
    EXPECT_TRUE(setBack.at(5).gapBefore);
    EXPECT_EQ(setBack.lowerBound(104200), 5u);
}

TEST(TrendDecimation, KeepsMinAndMaxOfEachColumnInTimeOrder) {
    TrendBuffer buffer;
    // 10 columns of 100 ms, 10 points each: spikes in columns 2 and 5.
    for (int i = 0; i < 100; ++i) {
        float v = 1.0f;
        if (i == 23)
            v = 9.0f;
        if (i == 21)
            v = 0.5f;
        if (i == 57)
            v = -4.0f;
        buffer.append(point(i * 10LL, v));
    }
    const auto lines = decimateTrend(buffer, {0}, 0, 1000, 10)[0];
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<QPointF>& l = lines[0];
    EXPECT_LE(l.size(), 20u);
    auto has = [&](double x, double y) {
        return std::find(l.begin(), l.end(), QPointF(x, y)) != l.end();
    };
    EXPECT_TRUE(has(2.5, 9.0));
    EXPECT_TRUE(has(2.5, 0.5));
    EXPECT_TRUE(has(5.5, -4.0));
    EXPECT_TRUE(has(9.5, 1.0));
    EXPECT_TRUE(std::is_sorted(l.begin(), l.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    EXPECT_EQ(yRange(l), std::make_pair(-4.0, 9.0));
    // Zoomed into column 5: the neighbours outside run the line to the edges.
    const auto zoomed = decimateTrend(buffer, {0}, 555, 565, 10)[0];
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_LT(zoomed[0].front().x(), 0);
    EXPECT_GT(zoomed[0].back().x(), 10);
}

TEST(TrendDecimation, BreaksTheLineWherePollingStoppedWhenTheGapShows) {
    TrendBuffer buffer;
    for (int i = 0; i < 5; ++i)
        buffer.append(point(i * 1000LL, 1.0f));
    buffer.breakLine(); // disconnect
    for (int i = 5; i < 8; ++i)
        buffer.append(point(i * 1000LL, 2.0f));
    // Stale: a long silence without a disconnect also breaks the line.
    buffer.append(point(8000 + TrendBuffer::STALE_MS + 1, 3.0f));
    const auto lines = decimateTrend(buffer, {0, 1}, 0, 30000, 1000);
    ASSERT_EQ(lines[0].size(), 3u);
    EXPECT_EQ(lines[0][0].size(), 5u);
    EXPECT_EQ(lines[0][1].front(), QPointF(166.5, 2.0));
    EXPECT_EQ(lines[0][2].size(), 1u);
    // A series without values draws nothing.
    EXPECT_TRUE(lines[1].empty());

    // A break between neighbouring columns cannot be seen at that scale and
    // keeps the line whole; with an empty column between, it breaks.
    const struct {
        int columns;
        std::size_t lines;
    } cases[] = {{8, 1}, {16, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(decimateTrend(buffer, {0}, 0, 8000, c.columns)[0].size(), c.lines) << c.columns;
}

// A recording as the recorder writes it; Event adds the last column.
QByteArray recording(bool event) {
    QByteArray text = "time,elapsed_s,U1_V,I1_A,P1_W,S1_VA,PR1_W,IP1_A,PF1,CF1,output,status";
    text += event ? ",event\n" : "\n";
    const char* rows[] = {
        "2026-12-15T10:00:00.000+01:00,0.000,230,1.5,300,310,0,2.1,0.97,1.41,1,0",
        "2026-12-15T10:00:01.740+01:00,1.740,232,1.7,,310,0,2.1,0.97,1.41,1,0",
        "2026-12-15T10:00:03.480+01:00,3.480,inf,1.6,300,310,0,2.1,0.97,1.41,1,0",
        "2026-12-15T10:00:05.220+01:00,5.220,228,1.6,300,310,0,2.1,0.97,1.41,1,0",
    };
    for (const char* row : rows) {
        text += row;
        text += event ? ",\n" : "\n";
        if (event && row == rows[1])
            text += "2026-12-15T10:00:02.000+01:00,,,,,,,,,,,,\"setpoint UAC, 230 V\"\n";
    }
    return text;
}

TrendCsvReading read(QByteArray text, TrendBuffer& into) {
    QBuffer device(&text);
    device.open(QIODevice::ReadOnly);
    return readTrendCsv(device, into);
}

TEST(TrendCsvReview, ReadsRecordingsWithAndWithoutEventsAndNamesBadRows) {
    for (bool event : {false, true}) {
        SCOPED_TRACE(event);
        TrendBuffer buffer;
        const TrendCsvReading r = read(recording(event), buffer);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rows, 4);
        EXPECT_EQ(r.eventRows, event ? 1 : 0);
        EXPECT_EQ(r.badRows, 0);
        ASSERT_EQ(buffer.size(), 4u);
        EXPECT_EQ(buffer.timeAt(1) - buffer.timeAt(0), 1740);
        const TrendStatsRow stats = buffer.stats(0, buffer.size());
        const auto u1 = static_cast<std::size_t>(trendSeries(Quantity::Voltage, 1));
        EXPECT_EQ(stats[u1].count, 3u); // "inf" is no value
        EXPECT_EQ(stats[u1].min, 228.0f);
        EXPECT_EQ(stats[u1].max, 232.0f);
        EXPECT_DOUBLE_EQ(stats[u1].mean(), 230.0);
        EXPECT_EQ(stats[static_cast<std::size_t>(trendSeries(Quantity::ActivePower, 1))].count, 3u);
        EXPECT_EQ(stats[static_cast<std::size_t>(trendSeries(Quantity::Voltage, 2))].count, 0u);
    }

    // A cut row and a row with a word for a number: both named, every other
    // row kept.
    QByteArray damaged = recording(true);
    damaged.replace("228,1.6", "228,one");
    damaged += "2026-12-15T10:00:06.960+01:00,6.960,229\n";
    TrendBuffer buffer;
    const TrendCsvReading r = read(damaged, buffer);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.badRows, 2);
    const QString summary = trendCsvSummary(r);
    EXPECT_TRUE(summary.contains("line 6: \"one\" in column I1_A is no number"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("line 7: 3 cells where the header has 13"))
        << summary.toStdString();

    // Not a recording at all: an error, and the buffer keeps what it had.
    const TrendCsvReading notOne = read("name;value\nx;1\n", buffer);
    EXPECT_FALSE(notOne.ok);
    EXPECT_TRUE(notOne.error.contains("not a recording"));
    EXPECT_EQ(buffer.size(), 3u);
}

// Times and numbers are read without QDateTime and QString where they have
// the recorder's form; every form must come out as those two read it.
TEST(TrendCsvReview, TimesAndNumbersReadAsQDateTimeAndQStringReadThem) {
    const char* times[] = {
        "2026-12-15T10:00:00.000+01:00", "2026-12-15T10:00:00.123Z",
        "2028-02-29T23:59:59.999-05:30", "1999-12-31T00:00:00.001+14:00",
        "2026-12-15T10:00:00+01:00",     "2026-12-15T10:00:00.5+01:00",
        "2026-12-15T10:00:00.000",       "2026-12-15T24:00:00.000Z",
        "2026-02-29T10:00:00.000Z",      "2026-13-01T10:00:00.000Z",
        "2026-12-15 10:00:00.000Z",      "2026-12-15T10:00:00.000+0100",
        "2026-12-15T10:00:00.000+15:00", "2026-12-15T1O:00:00.000Z",
    };
    const char* numbers[] = {"230",  "-0.25", "1.5e3", "1E-2",  "+7", " 7", "7 ",   "inf",
                             "-inf", "nan",   "1e999", "1.2.3", "-",  "e5", "0x10", "1-2"};
    // One row each: the buffer keeps its points in time order.
    const auto readRow = [](const QByteArray& time, const QByteArray& number, float* value) {
        TrendBuffer buffer;
        const TrendCsvReading r = read("time,U1_V\n" + time + "," + number + "\n", buffer);
        if (!r.ok || buffer.size() != 1)
            return qint64(-1);
        *value = buffer.valueAt(0, trendSeries(Quantity::Voltage, 1));
        return buffer.timeAt(0);
    };
    float value = 0;
    for (const char* t : times) {
        const QDateTime expected = QDateTime::fromString(t, Qt::ISODateWithMs);
        EXPECT_EQ(readRow(t, "1", &value), expected.isValid() ? expected.toMSecsSinceEpoch() : -1)
            << t;
    }
    for (const char* n : numbers) {
        bool ok = false;
        const double expected = QString(n).toDouble(&ok);
        const bool read = readRow("2026-12-15T10:00:00.000Z", n, &value) >= 0;
        EXPECT_EQ(read, ok) << n;
        if (!read)
            continue;
        if (std::isfinite(expected))
            EXPECT_EQ(value, static_cast<float>(expected)) << n;
        else
            EXPECT_TRUE(std::isnan(value)) << n;
    }
}

} // namespace
