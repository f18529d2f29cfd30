// How long a silent source takes to be shown as lost: the controller polls
// tez-sim (one- and three-phase) over its pseudo-terminal; at a random
// moment the simulator stops answering anything ("drop 1", a source switched
// off with its cable still in), or only the status query ("mute-status on",
// the old rule's case). The figures are the time from the last answer the
// program took (silent) or from the fault (status muted: the source still
// answers everything else) to the "source not answering" loss. Target for
// the silent source: <= 3 s.
//
//   silence_bench [runs per case]
#include "benchwait.h"
#include "session.h"
#include "settings.h"
#include "sourcecontroller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures {
    double median = 0;
    double worst = 0;
    int lost = 0;
};

// Runs of one model and fault: each connects, polls a few cycles, switches
// the fault on at a random moment and waits for the loss.
Figures measure(const QString& portDir, const char* modelName, const char* fault, int runs) {
    QProcess sim;
    sim.setProgram(TEZ_BINARY_DIR "/sim/tez-sim");
    sim.setArguments(
        {"--port-dir", portDir, "--com", "2", "--meter-com", "0", "--model", modelName});
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setStandardErrorFile(QProcess::nullDevice());
    sim.start();
    if (!sim.waitForStarted() ||
        !waitFor([&] { return QFile::exists(portDir + "/COM2"); }, 10000)) {
        std::fprintf(stderr, "tez-sim did not start\n");
        std::exit(2);
    }

    Session session;
    session.settings.port = QStringLiteral("2");
    session.applySettings();
    SourceModel model;
    SourceController controller(session, model);
    QElapsedTimer clock;
    clock.start();
    qint64 lastAnswerMs = -1;
    qint64 lostMs = -1;
    int cycles = 0;
    // Every answer the controller takes goes to the transcript as "> ...";
    // its strays carry "stray:".
    QObject::connect(&controller, &SourceController::transcript, &controller,
                     [&](const QString& line) {
                         if (line.startsWith("> ") && !line.contains(" stray: "))
                             lastAnswerMs = clock.elapsed();
                     });
    QObject::connect(&model, &SourceModel::cycleCompleted, &controller, [&] { ++cycles; });
    QObject::connect(&controller, &SourceController::linkLost, &controller,
                     [&] { lostMs = clock.elapsed(); });

    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
        sim.write("clear\n");
        cycles = 0;
        lostMs = -1;
        controller.connectSource();
        if (!waitFor([&] { return cycles >= 2; }, 20000)) {
            std::fprintf(stderr, "%s: no polling\n", modelName);
            std::exit(2);
        }
        // Somewhere inside a cycle.
        waitFor([] { return false; }, QRandomGenerator::global()->bounded(1000));
        sim.write(QByteArray(fault) + "\n");
        const qint64 faultMs = clock.elapsed();
        if (!waitFor([&] { return lostMs >= 0; }, 60000)) {
            std::fprintf(stderr, "%s, %s: not lost within a minute\n", modelName, fault);
            continue;
        }
        const bool silent = fault[0] == 'd';
        delays.push_back(static_cast<double>(lostMs - (silent ? lastAnswerMs : faultMs)) / 1000.0);
    }
    sim.write("quit\n");
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000))
        sim.kill();

    Figures f;
    f.lost = static_cast<int>(delays.size());
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        f.median = delays[delays.size() / 2];
        f.worst = delays.back();
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir work;
    const QString portDir = work.path() + "/ports";
    QDir().mkpath(portDir);
    qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
    QDir::setCurrent(work.path());

    std::printf("silence: from the last answer taken to \"source not answering\", %d runs each\n",
                runs);
    bool met = true;
    for (const char* model : {"1p", "3p"})
        for (const char* fault : {"drop 1", "mute-status on"}) {
            const Figures f = measure(portDir, model, fault, runs);
            const bool silent = fault[0] == 'd';
            std::printf("  %s, %-31s median %.2f s, worst %.2f s (%d of %d lost)%s\n", model,
                        silent ? "silent (drop 1):" : "status muted, after the fault:", f.median,
                        f.worst, f.lost, runs, silent ? " (target <= 3 s)" : "");
            if (silent && (f.lost < runs || f.worst > 3.0))
                met = false;
        }
    std::printf("silence: %s\n", met ? "target met" : "TARGET MISSED");
    return met ? 0 : 1;
}
