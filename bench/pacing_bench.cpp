// Query pacing under a stalled or loaded program: the main window polls
// tez-sim (three-phase, answering at once) while a helper process stops the
// program for 90-130 ms every 1.7 s (SIGSTOP/SIGCONT), then again with two
// busy processes loading the CPU. tez-sim stamps each query as it arrives
// (its --log, to the microsecond); the figures are the smallest gap between
// two queries, the gaps under one tick (under 60.000 ms), and the missed
// status answers and stray lines per hour.
//
//   pacing_bench [seconds per phase]
#include "benchwait.h"
#include "mainwindow.h"
#include "pollingcycle.h"
#include "processcost.h"
#include "seriallink.h"
#include "stopper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// The parent gets the child's pid back at once, while the child never returns from here. It spins
// until a signal ends it, so the caller must keep the pid, then kill and reap it.
pid_t startBusy() {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Volatile makes each increment a real memory access, so the loop cannot be optimised away and
    // goes on loading a core.
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}

} // namespace

// Returns 2 when the simulator or the three-phase polling does not come up. Otherwise it returns 0
// whatever the figures are, since they are only printed and not judged.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    QTemporaryDir work;
    const QString portDir = work.path() + "/ports";
    QDir().mkpath(portDir);
    qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
    QDir::setCurrent(work.path());
    const QString trace = work.path() + "/trace.txt";

    QProcess sim;
    sim.setProgram(TEZ_BINARY_DIR "/sim/tez-sim");
    sim.setArguments(
        {"--port-dir", portDir, "--com", "2", "--meter-com", "0", "--model", "3p", "--log", trace});
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setStandardErrorFile(QProcess::nullDevice());
    qint64 simPid = 0;
    // A successful start only means that the process was launched, so the port's appearance in the
    // directory is awaited before the window tries to connect.
    if (!sim.startDetached(&simPid) ||
        !waitFor([&] { return QFile::exists(portDir + "/COM2"); }, 10000)) {
        std::fprintf(stderr, "tez-sim did not start\n");
        return 2;
    }
    // Covers the ways out of main while helpers still run. They are children of this process, so
    // each is reaped after the kill; phase() empties the list itself, so no pid is signalled
    // twice.
    struct Killer {
        std::vector<pid_t> pids;
        ~Killer() {
            for (const pid_t pid : pids) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } helpers;
    // The simulator was started detached and is no child to wait for, so a signal is enough.
    // Declared before the window, this is destroyed after it, and the simulator outlives the
    // window's shutdown.
    struct SimStopper {
        qint64 pid;
        ~SimStopper() { kill(static_cast<pid_t>(pid), SIGTERM); }
    } simStopper{simPid};

    MainWindow f;
    f.findChild<QPushButton*>("connectButton")->click();
    if (!waitFor([&f] { return f.model().threePhase(); }, 20000)) {
        std::fprintf(stderr, "no three-phase polling\n");
        return 2;
    }
    int strays = 0;
    QObject::connect(&f.session().serial(), &Link::lineArrived, &f, [&] { ++strays; });
    int statusMisses = 0;
    int lastMisses = 0;
    // Counts ticks on which the cycle's counter stands higher than at the tick before; a fall back
    // only moves the reference. Readings of 0, 1, 2, 0, 1 therefore count as three misses.
    QObject::connect(f.pollTimer, &QTimer::timeout, &f, [&] {
        if (f.controller().cycle().statusMisses > lastMisses)
            ++statusMisses;
        lastMisses = f.controller().cycle().statusMisses;
    });

    std::printf("pacing: %d s per phase, tick %d ms\n", seconds, AnswerMatcher::TICK_MS);
    const auto phase = [&](const char* name, int busy) {
        const double from = monotonicSeconds();
        helpers.pids.push_back(startStopper(getpid()));
        for (int i = 0; i < busy; ++i)
            helpers.pids.push_back(startBusy());
        // The connected handlers count from the moment they are attached, so what start-up or the
        // previous phase left is cleared here.
        strays = 0;
        statusMisses = 0;
        int disconnects = 0;
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < seconds * 1000LL) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!f.connected()) {
                ++disconnects;
                f.findChild<QPushButton*>("connectButton")->click();
            }
        }
        for (const pid_t pid : helpers.pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        helpers.pids.clear();
        kill(getpid(), SIGCONT);
        const std::vector<double> times = sourceQueryTimes(trace, from, monotonicSeconds());
        double smallest = 1e9;
        int under = 0;
        for (std::size_t i = 1; i < times.size(); ++i) {
            // Log times are in seconds, gaps in milliseconds: queries at 10.0000 and 10.0595 are
            // 59.5 ms apart and count as under a tick. A long gap from a stop does not count, but
            // a query sent too soon after it does.
            const double gap = (times[i] - times[i - 1]) * 1e3;
            smallest = std::min(smallest, gap);
            if (gap < AnswerMatcher::TICK_MS)
                ++under;
        }
        // Scales counts to an hourly rate: in a 60 s phase, about 0.0167 h, a single miss already
        // shows as roughly 60 per hour.
        const double hours = static_cast<double>(wall.elapsed()) / 3.6e6;
        std::printf("%-28s queries %5zu  smallest gap %7.3f ms  gaps < 60.000 ms %d  "
                    "status misses/h %6.1f  strays/h %6.1f  disconnects %d\n",
                    name, times.size(), smallest, under, statusMisses / hours, strays / hours,
                    disconnects);
    };
    phase("stopped 90-130 ms / 1.7 s", 0);
    phase("the same, 2 busy processes", 2);
    return 0;
}
