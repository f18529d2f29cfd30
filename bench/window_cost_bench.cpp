// What the open trend and terminal windows cost while the source is polled:
// three-phase cycles arrive at their real pace (one per 1.74 s) and are
// recorded to a CSV file, and the terminal takes an answer's line every
// 60 ms. First with both windows hidden, then the trend shown at 1280x720
// following the last 60 s, then showing all of a week, then the terminal
// shown alone (with a day's lines behind it). For each: CPU seconds per
// minute of the whole process (every thread), of Qt's pool threads alone,
// and wake-ups per second (voluntary context switches of every thread).
//
//   window_cost_bench [SECONDS]   (default 35 per figure)
//
// Run it offscreen and on an X display (xvfb-run): painting and flushing to
// a real display can take paths the offscreen platform does not.
#include "benchtrend.h"
#include "terminalwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr qint64 CYCLE_MS = 29 * 60;

// utime + stime of /proc/self/task/TID/stat, seconds.
double taskCpuSeconds(const QByteArray& stat) {
    // The name in parentheses may hold blanks; the fields after it do not.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return (f[11].toDouble() + f[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// CPU seconds of Qt's pool threads now alive (the pool lets idle ones go
// after 30 s: this is a lower bound).
double poolCpuSeconds() {
    double cpu = 0;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = "/proc/self/task/" + task;
        if (readAll(dir + "/comm").startsWith("Thread (pooled)"))
            cpu += taskCpuSeconds(readAll(dir + "/stat"));
    }
    return cpu;
}

// Voluntary context switches of every thread, ended ones included.
double wakeups() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_nvcsw);
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    choosePlatform();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 35;

    QTemporaryDir dir;
    BenchTrend host;
    RecordingControl& recording = host.recording;
    TrendWindow& trend = host.trend;

    MeasurementSample sample;
    sample.phases = 3;
    qint64 fed = 0;
    auto feed = [&](qint64 timeMs) {
        sample.time = QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC);
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            for (int p = 0; p < PHASE_COUNT; ++p)
                sample.values[q][p] = (q + 1) * 37.0 + 10.0 * std::sin(fed / 500.0 + q + p) +
                                      static_cast<double>((fed * 7 + q * 3 + p) % 11) * 0.1;
        ++fed;
        recording.appendCycle(sample);
    };
    // A week of cycles before now, so "All" has a week to show.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 t = now - TrendBuffer::WEEK_MS; t < now; t += CYCLE_MS)
        feed(t);
    if (!recording.startRecording(dir.filePath("cost.csv"))) {
        std::fprintf(stderr, "cannot record\n");
        return 2;
    }
    QTimer cycles;
    cycles.setTimerType(Qt::PreciseTimer);
    QObject::connect(&cycles, &QTimer::timeout, [&] { feed(QDateTime::currentMSecsSinceEpoch()); });
    cycles.start(static_cast<int>(CYCLE_MS));

    TerminalWindow terminal(host.controller);
    long lines = 0;
    auto logAnswer = [&] {
        terminal.logLine(QStringLiteral("> %1V").arg(
            230.0 + static_cast<double>(lines++ % 97) * 0.1, 0, 'f', 1));
    };
    // A day of polling's lines before now.
    for (long n = 0; n < 24L * 3600 * 1000 / 60; ++n)
        logAnswer();
    QTimer answers;
    answers.setTimerType(Qt::PreciseTimer);
    QObject::connect(&answers, &QTimer::timeout, logAnswer);
    answers.start(60);

    // An event loop of its own: QApplication::quit would close the window.
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto measure = [&](const char* label) {
        // Settle first: the first paint, fonts, the pool's threads.
        runFor(2000);
        const double pool0 = poolCpuSeconds();
        const double wakeups0 = wakeups();
        const double cpu0 = processCpuSeconds();
        const auto wall0 = SteadyClock::now();
        runFor(seconds * 1000);
        const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();
        const double cpu = processCpuSeconds() - cpu0;
        std::printf("  %s: %.3f s CPU per minute (pool threads at least %.3f s), %.0f "
                    "wake-ups/s\n",
                    label, cpu * 60 / wall, (poolCpuSeconds() - pool0) * 60 / wall,
                    (wakeups() - wakeups0) / wall);
        std::fflush(stdout);
        return cpu * 60 / wall;
    };
    std::printf("window cost on platform \"%s\", a cycle every %lld ms, recording on, a "
                "terminal line every 60 ms, %d s a figure:\n",
                qPrintable(QGuiApplication::platformName()), static_cast<long long>(CYCLE_MS),
                seconds);
    const double hidden = measure("trend and terminal hidden");
    trend.show();
    trend.spanBox->setCurrentIndex(0); // "60 s"
    const double last60 = measure("trend shown, last 60 s");
    trend.spanBox->setCurrentIndex(3); // "All"
    const double all = measure("trend shown, all of a week");
    trend.hide();
    terminal.show();
    const double withTerminal = measure("terminal shown");
    std::printf("  the shown trend adds %.3f s per minute following 60 s, %.3f s showing the "
                "week (target: trend and recording < 0.2 s); the shown terminal adds %.3f s "
                "(target: no more than the trend)\n",
                last60 - hidden, all - hidden, withTerminal - hidden);
    return 0;
}
