// Polling figures against tez-sim on a pty.
//
// First the cost of polling, side by side in one run: the whole program
// (tez-control --connect, its main window shown as in the README's demo,
// the terminal log taking every answer), a bare write/poll/read loop of one
// query every 60 ms on the same port (the machine's floor), and a bare Qt
// loop (QCoreApplication, a 60 ms precise QTimer, QSerialPort) on the same
// rhythm, so Qt's own share shows. Each is its own process, measured over the
// same span in turn, ROUNDS times: CPU per minute (every thread, from the
// scheduler's account), wake-ups and queries that reached the source; the
// ratio to the floor with its verdict against the target, min / median /
// max. Further programs (another build's tez-control) are measured beside
// the first in every round.
//
// Then, in this process: the period of 20 three-phase measurement cycles
// against 20 x 29 x 60 ms, the send jitter of the tick (p50, p99), what the
// trend window and a recording add, the memory growth over one million
// answers decoded by the tick and the answer handler driven directly, and
// the trend: a day of three-phase cycles fed straight into its buffer, the
// memory that takes, and the time of one redraw of the whole day.
//
//   polling_bench [cycles] [answers]
//   polling_bench --cost-only [--rounds N] [--seconds S] [TEZ_CONTROL...]
//       (the first part alone; default this build's program, 5 rounds of 20 s)
#include "answerdecoder.h"
#include "answermatcher.h"
#include "benchwait.h"
#include "bigmeasureswindow.h"
#include "guard.h"
#include "mainwindow.h"
#include "nulllink.h"
#include "pollingcycle.h"
#include "portnames.h"
#include "processcost.h"
#include "recordingcontrol.h"
#include "terminalwindow.h"
#include "trendplot.h"
#include "trendwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QComboBox>
#include <QListWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr char QUERY[] = "meas:volt?\n";
constexpr int QUERY_BYTES = sizeof QUERY - 1;

// The port as the program sets it: raw, 19200 baud.
bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The least the same polling can cost on this machine: one query every
// 60 ms to the same port, the answer waited for in poll() and read, without
// an event loop or anything else. Runs until it is stopped.
int bareLoop(const char* path) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || !makeRaw(fd))
        return 2;
    auto next = SteadyClock::now();
    char answer[256];
    for (;;) {
        if (write(fd, QUERY, QUERY_BYTES) != QUERY_BYTES)
            return 2;
        next += std::chrono::milliseconds(60);
        for (;;) {
            const auto left = next - SteadyClock::now();
            if (left <= SteadyClock::duration::zero())
                break;
            pollfd p{fd, POLLIN, 0};
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            if (poll(&p, 1, static_cast<int>(ms)) > 0 && read(fd, answer, sizeof answer) < 0)
                return 2;
        }
    }
}

// The same rhythm on Qt alone: a precise 60 ms QTimer writes the query to a
// QSerialPort, whose readyRead reads the answer's line.
int bareQtLoop(int argc, char** argv, const char* path) {
    QCoreApplication app(argc, argv);
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(path));
    port.setBaudRate(QSerialPort::Baud19200);
    if (!port.open(QIODevice::ReadWrite))
        return 2;
    QObject::connect(&port, &QSerialPort::readyRead, &port, [&port] {
        while (port.canReadLine())
            port.readLine();
    });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(60);
    QObject::connect(&tick, &QTimer::timeout, &port, [&port] { port.write(QUERY, QUERY_BYTES); });
    tick.start();
    return app.exec();
}

struct Percentiles {
    double min = 0, median = 0, max = 0;
};

Percentiles spread(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// One polling process measured over one span.
struct Span {
    double cpuPerMinute = 0; // s
    double wakeUpsPerQuery = 0;
    double cpuPerQueryUs = 0;
    std::size_t queries = 0;
    double smallestGapMs = 0;
    int gapsUnderTick = 0;
};

struct Contender {
    QString label;
    QStringList command;  // program and arguments
    bool program = false; // tez-control: waits for its measurement cycles
    std::vector<Span> spans;
};

// Starts Command with its output to the null device, lets it settle, then
// measures it for Seconds while tez-sim logs the queries into Log.
Span measureProcess(const Contender& c, const QString& log, const QString& workDir, int seconds,
                    bool* ok) {
    *ok = false;
    QProcess process;
    process.setProgram(c.command.first());
    process.setArguments(c.command.mid(1));
    process.setWorkingDirectory(workDir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return {};
    struct Ender {
        qint64 pid;
        ~Ender() {
            // SIGTERM: the program ends as on Quit, with its safe state.
            // Detached, so not this process's child: gone when no signal
            // reaches it any more.
            kill(static_cast<pid_t>(pid), SIGTERM);
            for (int i = 0; i < 200 && kill(static_cast<pid_t>(pid), 0) == 0; ++i)
                usleep(50 * 1000);
            kill(static_cast<pid_t>(pid), SIGKILL);
            while (kill(static_cast<pid_t>(pid), 0) == 0)
                usleep(10 * 1000);
        }
    } ender{pid};
    // The program is polling its measurement cycles once the status query
    // comes; two more seconds let its start-up work end.
    const double started = monotonicSeconds();
    if (c.program) {
        while (monotonicSeconds() - started < 30) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("source < *tez?"))
                break;
            usleep(100 * 1000);
        }
    }
    usleep(2000 * 1000);
    const ProcessCost cost0 = processCost(pid);
    const double t0 = monotonicSeconds();
    usleep(static_cast<useconds_t>(seconds) * 1000 * 1000);
    const ProcessCost cost1 = processCost(pid);
    const double t1 = monotonicSeconds();
    if (kill(static_cast<pid_t>(pid), 0) != 0)
        return {}; // it ended on its own: no figure
    const std::vector<double> times = sourceQueryTimes(log, t0, t1);
    Span s;
    s.queries = times.size();
    if (s.queries < 2)
        return s;
    const double cpu = static_cast<double>(cost1.cpuNs - cost0.cpuNs) / 1e9;
    s.cpuPerMinute = cpu * 60.0 / (t1 - t0);
    s.wakeUpsPerQuery =
        static_cast<double>(cost1.wakeUps - cost0.wakeUps) / static_cast<double>(s.queries);
    s.cpuPerQueryUs = cpu * 1e6 / static_cast<double>(s.queries);
    s.smallestGapMs = 1e9;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double gap = (times[i] - times[i - 1]) * 1e3;
        s.smallestGapMs = std::min(s.smallestGapMs, gap);
        if (gap < AnswerMatcher::TICK_MS)
            ++s.gapsUnderTick;
    }
    *ok = true;
    return s;
}

// The first part: every contender in every round, in turn, on one tez-sim.
int comparePollingCost(const char* self, const QStringList& programs, int rounds, int seconds) {
    QTemporaryDir work;
    const QString portDir = work.path() + "/ports";
    QDir().mkpath(portDir);
    for (const char* dir : {"config", "data", "state", "cache"})
        QDir().mkpath(work.path() + '/' + dir);
    qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
    // The programs read and write their settings and history here, not in
    // the user's own.
    qputenv("XDG_CONFIG_HOME", (work.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (work.path() + "/data").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (work.path() + "/state").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (work.path() + "/cache").toLocal8Bit());
    const QString log = work.path() + "/queries.log";

    QProcess sim;
    sim.setProgram(TEZ_BINARY_DIR "/sim/tez-sim");
    sim.setArguments(
        {"--port-dir", portDir, "--com", "2", "--meter-com", "0", "--model", "3p", "--log", log});
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setStandardErrorFile(QProcess::nullDevice());
    qint64 simPid = 0;
    if (!sim.startDetached(&simPid)) {
        std::fprintf(stderr, "tez-sim did not start\n");
        return 2;
    }
    struct SimStopper {
        qint64 pid;
        ~SimStopper() { kill(static_cast<pid_t>(pid), SIGTERM); }
    } simStopper{simPid};
    for (int i = 0; i < 100 && !QFile::exists(portDir + "/COM2"); ++i)
        usleep(100 * 1000);
    const QString port = tezPortDevicePath(2);

    std::vector<Contender> contenders;
    contenders.push_back({"bare loop (floor)", {self, "--bare-loop", port}, false, {}});
    contenders.push_back({"bare Qt loop", {self, "--bare-qt", port}, false, {}});
    for (const QString& program : programs)
        contenders.push_back({programs.size() == 1 ? QStringLiteral("tez-control") : program,
                              {program, "--connect"},
                              true,
                              {}});
    std::printf("polling cost: %d rounds of %d s each, every contender in turn; %d cores, load "
                "%s(shared machine)\n",
                rounds, seconds, QThread::idealThreadCount(),
                qPrintable(QString::fromLatin1([] {
                               QFile f("/proc/loadavg");
                               return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                           }())
                               .section(' ', 0, 2) +
                           ' '));
    std::fflush(stdout);
    for (int r = 0; r < rounds; ++r) {
        for (Contender& c : contenders) {
            bool ok = false;
            const Span s = measureProcess(c, log, work.path(), seconds, &ok);
            if (!ok) {
                std::fprintf(stderr, "%s: no figure (did it poll?)\n", qPrintable(c.label));
                return 2;
            }
            std::printf("  round %d  %-28s %.4f s/min  %5zu queries  %6.1f us/query  %.2f "
                        "wake-ups/query\n",
                        r + 1, qPrintable(c.label), s.cpuPerMinute, s.queries, s.cpuPerQueryUs,
                        s.wakeUpsPerQuery);
            std::fflush(stdout);
            c.spans.push_back(s);
        }
    }
    auto figure = [&](const Contender& c, auto pick) {
        std::vector<double> v;
        for (const Span& s : c.spans)
            v.push_back(pick(s));
        return spread(v);
    };
    const Contender& floor = contenders[0];
    std::printf("%-30s %-28s %-26s %-22s %s\n", "min / median / max", "CPU s/min", "us/query",
                "wake-ups/query", "ratio to the floor (same round)");
    for (const Contender& c : contenders) {
        const Percentiles cpu = figure(c, [](const Span& s) { return s.cpuPerMinute; });
        const Percentiles perQuery = figure(c, [](const Span& s) { return s.cpuPerQueryUs; });
        const Percentiles wakes = figure(c, [](const Span& s) { return s.wakeUpsPerQuery; });
        std::vector<double> ratios;
        for (std::size_t r = 0; r < c.spans.size(); ++r)
            ratios.push_back(c.spans[r].cpuPerMinute / floor.spans[r].cpuPerMinute);
        const Percentiles ratio = spread(ratios);
        std::printf("%-30s %.4f / %.4f / %.4f   %5.1f / %5.1f / %5.1f   %.2f / %.2f / %.2f   "
                    "%.2f / %.2f / %.2f\n",
                    qPrintable(c.label), cpu.min, cpu.median, cpu.max, perQuery.min,
                    perQuery.median, perQuery.max, wakes.min, wakes.median, wakes.max, ratio.min,
                    ratio.median, ratio.max);
    }
    for (std::size_t i = 2; i < contenders.size(); ++i) {
        const Contender& c = contenders[i];
        std::vector<double> ratios, overQt, gaps;
        int under = 0;
        for (std::size_t r = 0; r < c.spans.size(); ++r) {
            ratios.push_back(c.spans[r].cpuPerMinute / floor.spans[r].cpuPerMinute);
            overQt.push_back(c.spans[r].cpuPerMinute / contenders[1].spans[r].cpuPerMinute);
            gaps.push_back(c.spans[r].smallestGapMs);
            under += c.spans[r].gapsUnderTick;
        }
        const Percentiles ratio = spread(ratios);
        const Percentiles cpu = figure(c, [](const Span& s) { return s.cpuPerMinute; });
        std::printf("%s: polling CPU %.2f x the bare loop (median of %d rounds; target <= 1.5: "
                    "%s), %.2f x the bare Qt loop; idle cost %.3f s per minute with the terminal "
                    "log on (target < 0.3 s: %s); smallest query gap %.3f ms, %d gaps under %d "
                    "ms\n",
                    qPrintable(c.label), ratio.median, rounds,
                    ratio.median <= 1.5 ? "met" : "NOT met", spread(overQt).median, cpu.median,
                    cpu.median < 0.3 ? "met" : "NOT met", spread(gaps).min, under,
                    AnswerMatcher::TICK_MS);
    }
    {
        std::vector<double> overFloor;
        for (std::size_t r = 0; r < floor.spans.size(); ++r)
            overFloor.push_back(contenders[1].spans[r].cpuPerMinute / floor.spans[r].cpuPerMinute);
        std::printf("bare Qt loop: %.2f x the bare loop (Qt's own share)\n",
                    spread(overFloor).median);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 3 && std::strcmp(argv[1], "--bare-loop") == 0)
        return bareLoop(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--bare-qt") == 0)
        return bareQtLoop(argc, argv, argv[2]);
    // The bare loops are this program again, started from another folder.
    const QByteArray self =
        QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath());
    const QString thisProgram = TEZ_BINARY_DIR "/app/tez-control";
    if (argc > 1 && std::strcmp(argv[1], "--cost-only") == 0) {
        int rounds = 5;
        int seconds = 20;
        QStringList programs;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
                rounds = std::max(1, std::atoi(argv[++i]));
            else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
                seconds = std::max(1, std::atoi(argv[++i]));
            else
                programs << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        }
        if (programs.isEmpty())
            programs << thisProgram;
        return comparePollingCost(self.constData(), programs, rounds, seconds);
    }
    const bool profiling = qEnvironmentVariableIsSet("TEZ_BENCH_POLLING_ONLY");
    if (!profiling && comparePollingCost(self.constData(), {thisProgram}, 5, 20) != 0)
        return 2;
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
    QCoreApplication::processEvents();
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
    std::printf("cpu in this process (main window hidden): %.3f s per minute of polling alone; "
                "%.3f s with the trend open and %lld rows recorded: the two add %.3f s (target < "
                "0.2 s)\n",
                cpuAlone, cpuWithTrend, static_cast<long long>(rowsRecorded),
                cpuWithTrend - cpuAlone);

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
