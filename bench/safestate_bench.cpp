// How fast the safe state reaches the wire when a run is cut short: from
// SIGTERM (and SIGINT) to the runner, from the end of --max-time, from the
// test window's Stop (Pause with [SafeState] OnStop=true), and from kill -9
// of the runner to the guard's line. tez-sim logs each line with its time
// on the monotonic clock as it reads it; the figures are that time minus
// the moment the interruption was made. Targets: 500 ms, and 1 s for
// kill -9.
//
//   safestate_bench [runs per case]
#include "benchwait.h"
#include "headlessrun.h"
#include "session.h"
#include "settings.h"
#include "sourcecontroller.h"
#include "testwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double nowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class Bench {
public:
    explicit Bench(const QString& folder) : dir_(folder) {
        logFile_ = dir_.filePath("sim.log");
        testFile_ = dir_.filePath("long.tst");
        QFile test(testFile_);
        if (test.open(QIODevice::WriteOnly))
            test.write("Test-File:\r\nReporter:;B\r\nUnit:;U\r\nSerial #:;1\r\n\r\n"
                       " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;one;1\r\n"
                       " 2;00.00.30.000;SOUR:VOLTAC,2;0;0;0;;;long;1\r\n"
                       " 3;00.00.00.000;END;0;0;0;;;;1\r\n");
        SettingsRecord record;
        record.portNumber = 2;
        record.baud = 19200;
        QFile settings(dir_.filePath("TEZCON.cfg"));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(encodeSettingsRecord(record));
    }

    bool startSim() {
        const QString portDir = dir_.filePath("ports");
        qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
        sim_.start(QStringLiteral(TEZ_BINARY_DIR) + "/sim/tez-sim",
                   {"--port-dir", portDir, "--model", "3p", "--log", logFile_});
        return sim_.waitForStarted(5000) &&
               waitFor([this] { return sim_.readAllStandardOutput().contains("ready"); }, 5000);
    }
    ~Bench() {
        sim_.terminate();
        sim_.waitForFinished(5000);
    }

    // The time tez-sim logged Line on the source port at or after Since; 0: none.
    double loggedAt(const char* line, double since) const {
        QFile log(logFile_);
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray wanted = QByteArray(" source < ") + line;
        for (const QByteArray& entry : log.readAll().split('\n')) {
            if (!entry.endsWith(wanted))
                continue;
            const double at = entry.left(entry.indexOf(' ')).toDouble();
            if (at >= since)
                return at;
        }
        return 0;
    }
    // Waits for Line at or after Since; its delay from Since in ms, -1 when
    // it did not come within TimeoutMs.
    double delayMs(const char* line, double since, int timeoutMs = 5000) const {
        double at = 0;
        waitFor([&] { return (at = loggedAt(line, since)) > 0; }, timeoutMs);
        return at > 0 ? (at - since) * 1000.0 : -1.0;
    }

    // The program in the run's long step; Signal sent to it; the delay.
    double signalRun(int signal) {
        QProcess runner;
        runner.setWorkingDirectory(dir_.path());
        const double started = nowSeconds();
        runner.start(QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control",
                     {"--run-test", testFile_, "--report", dir_.filePath("out.rpt")});
        if (delayMs("SOUR:VOLTAC,2", started, 10000) < 0)
            return -1;
        const double sent = nowSeconds();
        kill(static_cast<pid_t>(runner.processId()), signal);
        const double delay = delayMs("OUTP,0", sent);
        runner.waitForFinished(10000);
        QFile::remove(dir_.filePath("out.rpt"));
        return delay;
    }

    // In process: the time limit of one second from the start of the run.
    double timeLimitRun() {
        HeadlessOptions options;
        options.testFile = testFile_;
        options.reportFile = dir_.filePath("out.rpt");
        options.settingsFile = dir_.filePath("TEZCON.cfg");
        options.maxTimeS = 1;
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const double limitAt = nowSeconds() + 1.0;
        runTestHeadless(options, outStream, errStream);
        QFile::remove(options.reportFile);
        return delayMs("OUTP,0", limitAt);
    }

    // The test window in the run's long step; Pause pressed with OnStop.
    double stopRun() {
        Session session;
        session.loadSettings(dir_.filePath("TEZCON.cfg"));
        session.station.safeStateOnStop = true;
        SourceModel model;
        SourceController controller(session, model);
        TestWindow window(controller);
        window.openTest(testFile_);
        const double started = nowSeconds();
        window.startButton->click();
        if (delayMs("SOUR:VOLTAC,2", started, 10000) < 0)
            return -1;
        const double pressed = nowSeconds();
        window.pauseButton->click();
        const double delay = delayMs("OUTP,0", pressed);
        window.engine().resultsSaved();
        window.close();
        return delay;
    }

private:
    QDir dir_;
    QString logFile_;
    QString testFile_;
    QProcess sim_;
};

void report(const char* name, std::vector<double> delays, double targetMs) {
    std::sort(delays.begin(), delays.end());
    const bool missing = delays.empty() || delays.front() < 0;
    if (missing) {
        std::printf("%-28s  no safe state seen\n", name);
        return;
    }
    const double median = delays[delays.size() / 2];
    const double worst = delays.back();
    std::printf("%-28s  median %7.1f ms  max %7.1f ms  (%zu runs; target %.0f ms: %s)\n", name,
                median, worst, delays.size(), targetMs, worst <= targetMs ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The in-process runs start the guard of this build tree.
    if (qEnvironmentVariableIsEmpty("TEZ_GUARD_PROGRAM"))
        qputenv("TEZ_GUARD_PROGRAM", TEZ_BINARY_DIR "/app/tez-guard");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit());
    Bench bench(folder.path());
    if (!bench.startSim()) {
        std::fprintf(stderr, "tez-sim did not start\n");
        return 1;
    }
    std::vector<double> term, interrupt, limit, stop, killed;
    for (int run = 0; run < runs; ++run) {
        term.push_back(bench.signalRun(SIGTERM));
        interrupt.push_back(bench.signalRun(SIGINT));
        limit.push_back(bench.timeLimitRun());
        stop.push_back(bench.stopRun());
        killed.push_back(bench.signalRun(SIGKILL));
    }
    std::printf("Safe state on the wire (tez-sim's log) after the interruption:\n");
    report("SIGTERM", term, 500);
    report("SIGINT", interrupt, 500);
    report("--max-time", limit, 500);
    report("test window Stop (OnStop)", stop, 500);
    report("kill -9 (guard)", killed, 1000);
    return 0;
}
