// The trend with a week of data: three-phase cycles (29 ticks of 60 ms,
// 1.74 s) for all 24 series fed straight into the recording control, then
// the time of one redraw (reduction to pixel columns and painting) with the
// whole range shown, after 1 day and after 7 days, with the 6 default series
// and with all 24; the window at 1280x720, and the plot alone at 1280x720.
// Resident memory (VmRSS, VmHWM) before and after the week.
//
//   trend_bench [REDRAWS]   (default 30 redraws per figure)
//
// Offscreen when neither QT_QPA_PLATFORM nor DISPLAY is set; run it on an X
// display too (xvfb-run), whose painting and flushing the offscreen platform
// does not show.
#include "benchtrend.h"
#include "benchwait.h"
#include "trendplot.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <time.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall time, and the CPU time of the whole process (all threads): on a
// machine shared with other work the wall time includes waiting for a core,
// the CPU time is what the redraw itself costs.
struct Times {
    double median = 0;
    double max = 0;
    double cpuMedian = 0;
    double cpuMax = 0;
};

Times measure(int redraws, const std::function<void()>& once) {
    std::vector<double> wall;
    std::vector<double> cpu;
    once(); // warm: fonts, pens, first allocations
    for (int i = 0; i < redraws; ++i) {
        const auto t0 = SteadyClock::now();
        const double c0 = processCpuMs();
        once();
        cpu.push_back(processCpuMs() - c0);
        wall.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2], cpu.back()};
}

QByteArray figures(const Times& t) {
    return QByteArray::number(t.median, 'f', 2) + " / " + QByteArray::number(t.max, 'f', 2) +
           " (cpu " + QByteArray::number(t.cpuMedian, 'f', 2) + " / " +
           QByteArray::number(t.cpuMax, 'f', 2) + ")";
}

} // namespace

int main(int argc, char** argv) {
    choosePlatform();
    QApplication app(argc, argv);
    const int redraws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    BenchTrend host;
    RecordingControl& recording = host.recording;
    TrendWindow& trend = host.trend;
    trend.show();
    trend.spanBox->setCurrentIndex(3); // "All"
    trend.hide();                      // draws nothing per cycle while fed
    TrendPlot plotAlone;
    plotAlone.resize(1280, 720);
    plotAlone.setBuffer(recording.trend());
    plotAlone.show();

    const double rssStart = statusMiB("VmRSS");
    constexpr qint64 cycleMs = 29 * 60;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - TrendBuffer::WEEK_MS;
    MeasurementSample sample;
    sample.phases = 3;
    qint64 fed = 0;
    auto feedUntil = [&](qint64 endMs) {
        for (; start + fed * cycleMs < endMs; ++fed) {
            sample.time = QDateTime::fromMSecsSinceEpoch(start + fed * cycleMs, Qt::UTC);
            for (int q = 0; q < QUANTITY_COUNT; ++q)
                for (int p = 0; p < PHASE_COUNT; ++p)
                    sample.values[q][p] = 230.0 + 10.0 * std::sin(fed / 500.0 + q + p) +
                                          static_cast<double>((fed * 7 + q * 3 + p) % 11) * 0.1;
            recording.appendCycle(sample);
        }
    };

    auto report = [&](const char* label) {
        trend.show();
        QCoreApplication::processEvents();
        for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
            const Quantity q = Quantity(s / PHASE_COUNT);
            trend.setSeriesShown(s, q == Quantity::Voltage || q == Quantity::Current);
        }
        auto windowOnce = [&] {
            trend.redraw();
            trend.plot->repaint();
        };
        const Times window6 = measure(redraws, windowOnce);
        for (int s = 0; s < TREND_SERIES_COUNT; ++s)
            trend.setSeriesShown(s, true);
        const Times window24 = measure(redraws, windowOnce);
        trend.hide();
        auto aloneOnce = [&] {
            plotAlone.setRange(recording.trend().timeAt(0),
                               recording.trend().timeAt(recording.trend().size() - 1));
            plotAlone.rebuild();
            plotAlone.repaint();
        };
        for (int s = 0; s < TREND_SERIES_COUNT; ++s)
            plotAlone.setSeriesShown(s, s < 6);
        const Times alone6 = measure(redraws, aloneOnce);
        for (int s = 0; s < TREND_SERIES_COUNT; ++s)
            plotAlone.setSeriesShown(s, true);
        const Times alone24 = measure(redraws, aloneOnce);
        const Times reduce24 = measure(redraws, [&] { plotAlone.rebuild(); });
        const Times paint24 = measure(redraws, [&] { plotAlone.repaint(); });
        std::printf("%s: %zu points, whole range shown; redraw median / max in ms (target 16):\n"
                    "  window 1280x720 (plot %dx%d):\n    6 series %s\n    24 series %s\n"
                    "  plot alone 1280x720 (plot %dx%d):\n    6 series %s\n    24 series %s\n"
                    "    of which, 24 series: reduction %s, painting %s\n",
                    label, recording.trend().size(), trend.plot->plotRect().width(),
                    trend.plot->plotRect().height(), figures(window6).constData(),
                    figures(window24).constData(), plotAlone.plotRect().width(),
                    plotAlone.plotRect().height(), figures(alone6).constData(),
                    figures(alone24).constData(), figures(reduce24).constData(),
                    figures(paint24).constData());
    };

    std::printf("platform \"%s\"\n", qPrintable(QGuiApplication::platformName()));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    feedUntil(start + TrendBuffer::DAY_MS);
    report("1 day");
    feedUntil(now);
    report("7 days");
    std::printf("memory: VmRSS %.1f MiB before the data, %.1f MiB with the week (%.1f MiB for %lld "
                "cycles of 24 series); VmHWM %.1f MiB (target < 200)\n",
                rssStart, statusMiB("VmRSS"), statusMiB("VmRSS") - rssStart,
                static_cast<long long>(fed), statusMiB("VmHWM"));
    return 0;
}
