// Polling figures of the main window against tez-sim on a pty: the period of
// 20 three-phase measurement cycles against 20 x 29 x 60 ms, the send jitter
// of the 60 ms tick (p50, p99), the CPU time the program uses per minute of
// polling, then again with the trend window open and a recording on, the
// CPU time of a bare write/poll/read loop on the same port for proportion, and the
// memory growth over one million answers decoded by the tick and the answer
// handler driven directly. Then the trend: a day of three-phase cycles fed
// straight into its buffer, the memory that takes, and the time of one
// redraw of the whole day.
//
//   polling_bench [cycles] [answers]
#include "answerdecoder.h"
#include "benchwait.h"
#include "bigmeasureswindow.h"
#include "guard.h"
#include "mainwindow.h"
#include "nulllink.h"
#include "pollingcycle.h"
#include "portnames.h"
#include "recordingcontrol.h"
#include "terminalwindow.h"
#include "trendplot.h"
#include "trendwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <QComboBox>
#include <QListWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double userSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return seconds(u.ru_utime);
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[i];
}

// The least the same polling can cost on this machine: a bare loop that
// writes one query every 60 ms to the same port, waits in poll() for the
// answer and reads it, without an event loop or anything else. CPU seconds
// per minute of it.
double bareLoopCpuPerMinute(const QString& path, int seconds) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    const double cpu0 = cpuSeconds();
    const auto start = SteadyClock::now();
    auto next = start;
    char answer[256];
    while (SteadyClock::now() - start < std::chrono::seconds(seconds)) {
        next += std::chrono::milliseconds(60);
        if (write(fd, "meas:volt?\n", 11) != 11)
            break;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - SteadyClock::now());
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, std::max<int>(0, static_cast<int>(left.count())));
            if (ready > 0 && read(fd, answer, sizeof answer) > 0)
                continue;
            break;
        }
    }
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    const double used = cpuSeconds() - cpu0;
    close(fd);
    return used * 60.0 / wall;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    const long answers = argc > 2 ? std::atol(argv[2]) : 1000000;
    setTezErrorReporter(
        [](const QString& m) { std::fprintf(stderr, "error: %s\n", qPrintable(m)); });

    QTemporaryDir work;
    const QString portDir = work.path() + "/ports";
    QDir().mkpath(portDir);
    qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
    QDir::setCurrent(work.path());

    // Detached, with its output to the null device: a child's pipes and
    // its process descriptor would be watched by this process's event loop,
    // which the program does not have to do.
    QProcess sim;
    sim.setProgram(TEZ_BINARY_DIR "/sim/tez-sim");
    sim.setArguments({"--port-dir", portDir, "--com", "2", "--meter-com", "0", "--model", "3p"});
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setStandardErrorFile(QProcess::nullDevice());
    qint64 simPid = 0;
    if (!sim.startDetached(&simPid) ||
        !waitFor([&] { return QFile::exists(portDir + "/COM2"); }, 10000)) {
        std::fprintf(stderr, "tez-sim did not start\n");
        return 2;
    }
    const auto stopSim = [simPid] { kill(static_cast<pid_t>(simPid), SIGTERM); };
    // Every way out of main stops it too.
    struct SimStopper {
        std::function<void()> stop;
        ~SimStopper() { stop(); }
    } simStopper{stopSim};

    MainWindow f;
    f.bigMeasuresTriggered();
    f.bigMeasures()->hide();
    f.findChild<QPushButton*>("connectButton")->click();
    // Past the identification and parameter pass into the measurement cycles.
    if (!waitFor([&f] { return f.model().threePhase() && f.controller().cycle().slot == 1; },
                 20000)) {
        std::fprintf(stderr, "no three-phase polling\n");
        return 2;
    }

    std::vector<SteadyClock::time_point> ticks;
    std::vector<SteadyClock::time_point> cycleStarts;
    QObject::connect(f.pollTimer, &QTimer::timeout, &f, [&] {
        const auto now = SteadyClock::now();
        ticks.push_back(now);
        if (f.controller().cycle().slot == 1)
            cycleStarts.push_back(now);
    });
    // CPU seconds per minute over Count further cycles.
    auto cpuPerMinute = [&](int count) {
        const std::size_t target = cycleStarts.size() + static_cast<std::size_t>(count);
        const double cpu0 = cpuSeconds();
        const double user0 = userSeconds();
        const auto wall0 = SteadyClock::now();
        // A slow check: the bench's own wake-ups count as the program's CPU.
        waitFor([&] { return cycleStarts.size() > target; }, count * 29 * 60 * 3, 1000);
        const double used = cpuSeconds() - cpu0;
        const double user = userSeconds() - user0;
        const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();
        std::printf("  (%.3f s of CPU in %.1f s: %.3f s user, %.3f s system)\n", used, wall, user,
                    used - user);
        return used * 60.0 / wall;
    };
    std::printf("cpu, polling alone:\n");
    const double cpuAlone = cpuPerMinute(cycles);
    // For profiling the polling alone (perf record ... polling_bench).
    if (qEnvironmentVariableIsSet("TEZ_BENCH_POLLING_ONLY")) {
        std::printf("cpu: %.3f s per minute of polling alone\n", cpuAlone);
        std::fflush(stdout);
        stopSim();
        std::_Exit(0);
    }
    const std::size_t measuredCycles = cycleStarts.size();

    f.trendTriggered();
    TrendWindow* trendWindow = f.trend();
    f.recording->startRecording(work.filePath("bench.csv"));
    std::printf("cpu, trend window open and recording on:\n");
    const double cpuWithTrend = cpuPerMinute(cycles);
    const qint64 rowsRecorded = f.recording->recorder().rows();
    f.recording->stopRecording();
    // Hidden, the trend draws nothing per cycle while the long runs below
    // feed it.
    trendWindow->hide();
    f.findChild<QPushButton*>("disconnectButton")->click();
    // The same port, free again: what the bare loop costs right now puts the
    // two figures above in proportion (on a virtual machine the cost of a
    // wake-up varies by several times from run to run).
    QCoreApplication::processEvents();
    const double cpuBare = bareLoopCpuPerMinute(tezPortDevicePath(2), 30);
    cycleStarts.resize(measuredCycles);

    if (static_cast<int>(cycleStarts.size()) <= cycles) {
        std::fprintf(stderr, "polling stopped after %zu cycles\n", cycleStarts.size());
        return 2;
    }
    const double period = std::chrono::duration<double, std::milli>(
                              cycleStarts[static_cast<std::size_t>(cycles)] - cycleStarts[0])
                              .count();
    const double nominal = cycles * 29 * 60.0;
    std::vector<double> jitter;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        jitter.push_back(std::fabs(
            std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count() - 60.0));

    std::printf("polling period: %d three-phase cycles in %.1f ms, nominal %.1f ms, ratio %.4f "
                "(target 1.00 +- 0.01)\n",
                cycles, period, nominal, period / nominal);
    std::printf("tick jitter: p50 %.3f ms, p99 %.3f ms over %zu ticks\n", percentile(jitter, 0.5),
                percentile(jitter, 0.99), jitter.size());
    std::printf("cpu: %.3f s per minute of polling alone (target < 0.3 s); %.3f s with the trend "
                "open and %lld rows recorded: the two add %.3f s (target < 0.2 s)\n",
                cpuAlone, cpuWithTrend, static_cast<long long>(rowsRecorded),
                cpuWithTrend - cpuAlone);
    std::printf("cpu: %.3f s per minute for a bare write/poll/read loop of one query every "
                "60 ms on the same port (no event loop): the floor of the figures above on "
                "this machine now\n",
                cpuBare);

    // Memory over a long run, time-compressed: ticks and answers back to back.
    NullLink null;
    PollingCycle& cycle = f.controller().cycle();
    cycle.slotCounter = 0;
    double rssAfterCap = 0;
    const double rss0 = residentMiB();
    const auto feed0 = SteadyClock::now();
    for (long n = 0; n < answers; ++n) {
        cycle.tick(null);
        f.controller().readAnswer(
            cycle.slot, cycle.slot == 31
                            ? QByteArray("Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08\r\n")
                        : cycle.slot == 32 ? QByteArray("3P\r\n")
                                           : QByteArray("230.0V\r\n"));
        if (n == TerminalWindow::MEMO_MAX_LINES * 2)
            rssAfterCap = residentMiB();
        if (n % 1000 == 0)
            QCoreApplication::processEvents();
    }
    const double rss1 = residentMiB();
    const double feedSeconds = std::chrono::duration<double>(SteadyClock::now() - feed0).count();
    std::printf("memory: %ld answers in %.1f s; resident %.1f MiB -> %.1f MiB after %d answers -> "
                "%.1f MiB at the end (growth after the transcript cap: %.1f MiB)\n",
                answers, feedSeconds, rss0, rssAfterCap, TerminalWindow::MEMO_MAX_LINES * 2, rss1,
                rss1 - rssAfterCap);

    // A day of three-phase cycles (1.74 s each) fed straight into the trend.
    const double rssBeforeDay = residentMiB();
    const qint64 dayStart = QDateTime::currentMSecsSinceEpoch() - TrendBuffer::DAY_MS;
    const int dayCycles = static_cast<int>(TrendBuffer::DAY_MS / 1740);
    MeasurementSample sample;
    sample.phases = 3;
    for (int n = 0; n < dayCycles; ++n) {
        sample.time = QDateTime::fromMSecsSinceEpoch(dayStart + n * 1740LL);
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            for (int p = 0; p < PHASE_COUNT; ++p)
                sample.values[q][p] = 230.0 + 10.0 * std::sin(n / 500.0 + q + p) + (n % 7) * 0.1;
        f.recording->appendCycle(sample);
    }
    QCoreApplication::processEvents();
    const double rssAfterDay = residentMiB();
    // Redraw of a full day of three-phase data: the default six series, all
    // 24, each decimated and painted.
    trendWindow->show();
    trendWindow->resize(1280, 720);
    trendWindow->spanBox->setCurrentIndex(3); // "All"
    QCoreApplication::processEvents();
    auto redrawMs = [&] {
        std::vector<double> times;
        for (int i = 0; i < 20; ++i) {
            const auto t0 = SteadyClock::now();
            trendWindow->redraw();
            trendWindow->plot->repaint();
            times.push_back(
                std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
        }
        return percentile(times, 0.5);
    };
    const double defaultSeries = redrawMs();
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        trendWindow->setSeriesShown(s, true);
    const double allSeries = redrawMs();
    std::printf("trend redraw of %zu points (1280x720 window, whole buffer shown): median %.2f ms "
                "with the 6 default series, %.2f ms with all 24 (target < 16 ms)\n",
                f.recording->trend().size(), defaultSeries, allSeries);

    trendWindow->hide();
    // A second day of the fastest (one-phase) cycles: the ring is full and
    // memory must stay where it is.
    sample.phases = 1;
    const qint64 secondDay = dayStart + TrendBuffer::DAY_MS;
    for (int n = 0; n < static_cast<int>(TrendBuffer::DAY_MS / 780); ++n) {
        sample.time = QDateTime::fromMSecsSinceEpoch(secondDay + n * 780LL);
        f.recording->appendCycle(sample);
    }
    const double rssAfterTwoDays = residentMiB();
    std::printf("trend memory: %d three-phase cycles (24 h) add %.1f MiB resident; a further day "
                "of one-phase cycles (%zu points kept, capacity %zu) with the trend drawn: %.1f "
                "MiB more\n",
                dayCycles, rssAfterDay - rssBeforeDay, f.recording->trend().size(),
                f.recording->trend().capacity(), rssAfterTwoDays - rssAfterDay);

    return 0;
}
