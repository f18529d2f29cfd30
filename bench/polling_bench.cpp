// Polling figures of the main window against tez-sim on a pty: the period of
// 20 three-phase measurement cycles against 20 x 29 x 60 ms, the send jitter
// of the 60 ms tick (p50, p99), the CPU time the program uses per minute of
// polling, and the memory growth over one million answers decoded by the
// tick and the answer handler driven directly.
//
//   polling_bench [cycles] [answers]
#include "answerdecoder.h"
#include "channel.h"
#include "guard.h"
#include "identity.h"
#include "pollingcycle.h"
#include "tform1.h"
#include "tform10.h"
#include "tform5.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
           static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

double ResidentMiB() {
    QFile F("/proc/self/statm");
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> Fields = F.readAll().split(' ');
    return Fields.size() > 1 ? Fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

double Percentile(std::vector<double> V, double P) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    const auto I = static_cast<std::size_t>(std::lround(P * static_cast<double>(V.size() - 1)));
    return V[I];
}

// Runs the event loop (idle between events) until Done() or the deadline.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
    QEventLoop Loop;
    QTimer Check;
    QObject::connect(&Check, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    Check.start(50);
    QTimer::singleShot(TimeoutMs, &Loop, &QEventLoop::quit);
    if (!Done())
        Loop.exec();
    return Done();
}

// A link that goes nowhere: the decoding run needs the slots, not the wire.
class TNullLink : public TPollingLink {
public:
    void Disconnect() override {}
    void SendQuery(const QByteArray&) override {}
    void SendCommand(const QByteArray&) override {}
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication App(argc, argv);
    const int Cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    const long Answers = argc > 2 ? std::atol(argv[2]) : 1000000;
    SetTezErrorReporter(
        [](const QString& M) { std::fprintf(stderr, "error: %s\n", qPrintable(M)); });

    QTemporaryDir Work;
    const QString PortDir = Work.path() + "/ports";
    QDir().mkpath(PortDir);
    qputenv("TEZ_PORT_DIR", PortDir.toLocal8Bit());
    QDir::setCurrent(Work.path());

    QProcess Sim;
    Sim.setProgram(TEZ_BINARY_DIR "/sim/tez-sim");
    Sim.setArguments({"--port-dir", PortDir, "--com", "2", "--meter-com", "0", "--model", "3p"});
    Sim.start();
    if (!WaitFor([&] { return QFile::exists(PortDir + "/COM2"); }, 10000)) {
        std::fprintf(stderr, "tez-sim did not start\n");
        return 2;
    }

    new TForm10;
    new TForm1;
    TForm1& F = *Form1;
    F.BitBtn7->click();
    // Past the identification and parameter pass into the measurement cycles.
    if (!WaitFor([] { return OPT_STR.contains("3P") && Form1->CMD == 1; }, 20000)) {
        std::fprintf(stderr, "no three-phase polling\n");
        return 2;
    }

    std::vector<Clock::time_point> Ticks;
    std::vector<Clock::time_point> CycleStarts;
    QObject::connect(F.Timer1, &QTimer::timeout, &F, [&] {
        const auto Now = Clock::now();
        Ticks.push_back(Now);
        if (F.CMD == 1)
            CycleStarts.push_back(Now);
    });
    const double Cpu0 = CpuSeconds();
    const auto Wall0 = Clock::now();
    WaitFor([&] { return static_cast<int>(CycleStarts.size()) > Cycles; }, Cycles * 29 * 60 * 3);
    const double CpuUsed = CpuSeconds() - Cpu0;
    const double WallUsed = std::chrono::duration<double>(Clock::now() - Wall0).count();
    F.BitBtn8->click();

    if (static_cast<int>(CycleStarts.size()) <= Cycles) {
        std::fprintf(stderr, "polling stopped after %zu cycles\n", CycleStarts.size());
        return 2;
    }
    const double Period = std::chrono::duration<double, std::milli>(
                              CycleStarts[static_cast<std::size_t>(Cycles)] - CycleStarts[0])
                              .count();
    const double Nominal = Cycles * 29 * 60.0;
    std::vector<double> Jitter;
    for (std::size_t I = 1; I < Ticks.size(); ++I)
        Jitter.push_back(std::fabs(
            std::chrono::duration<double, std::milli>(Ticks[I] - Ticks[I - 1]).count() - 60.0));

    std::printf("polling period: %d three-phase cycles in %.1f ms, nominal %.1f ms, ratio %.4f "
                "(target 1.00 +- 0.01)\n",
                Cycles, Period, Nominal, Period / Nominal);
    std::printf("tick jitter: p50 %.3f ms, p99 %.3f ms over %zu ticks\n", Percentile(Jitter, 0.5),
                Percentile(Jitter, 0.99), Jitter.size());
    std::printf("cpu: %.3f s per minute of polling (%.3f s in %.1f s)\n", CpuUsed * 60.0 / WallUsed,
                CpuUsed, WallUsed);

    // Memory over a long run, time-compressed: ticks and answers back to back.
    TNullLink Null;
    F.CMD_COUNT = 0;
    double RssAfterCap = 0;
    const double Rss0 = ResidentMiB();
    const auto Feed0 = Clock::now();
    for (long N = 0; N < Answers; ++N) {
        F.Tick(Null);
        F.Log(F.CMD == 31   ? QStringLiteral("Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08\r\n")
              : F.CMD == 32 ? QStringLiteral("3P\r\n")
                            : QStringLiteral("230.0V\r\n"));
        if (N == TForm5::MEMO_MAX_LINES * 2)
            RssAfterCap = ResidentMiB();
        if (N % 1000 == 0)
            QCoreApplication::processEvents();
    }
    const double Rss1 = ResidentMiB();
    const double FeedSeconds = std::chrono::duration<double>(Clock::now() - Feed0).count();
    std::printf("memory: %ld answers in %.1f s; resident %.1f MiB -> %.1f MiB after %d answers -> "
                "%.1f MiB at the end (growth after the transcript cap: %.1f MiB)\n",
                Answers, FeedSeconds, Rss0, RssAfterCap, TForm5::MEMO_MAX_LINES * 2, Rss1,
                Rss1 - RssAfterCap);

    delete Form1;
    delete Form10;
    delete Form5;
    Sim.terminate();
    Sim.waitForFinished(5000);
    return 0;
}
