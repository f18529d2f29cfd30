// A run cut short leaves the source safe: each way a headless run can be
// interrupted, against tez-sim, which logs every line it receives; the
// guard process when the runner is killed; the station file's limits on
// the steps.
#include "controlled.h"
#include "headlessrun.h"

#include "guard.h"
#include "ptypair.h"
#include "required.h"
#include "resultgrid.h"
#include "session.h"
#include "settings.h"
#include "simprocess.h"
#include "stringgrid.h"
#include "testrunjob.h"
#include "testwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The blank line ends the header, and step rows follow directly. A row holds the number, time,
// command, three values, the two limits, the comment and the show flag.
const QByteArray TEST_HEADER =
    "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;42\r\n\r\n";
// Sets 1 V, then stays 30 s on a step that sets 2 V: long enough for any
// interruption to come while it waits.
const QByteArray LONG_TEST = TEST_HEADER + " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;one;1\r\n"
                                           " 2;00.00.30.000;SOUR:VOLTAC,2;0;0;0;;;long;1\r\n"
                                           " 3;00.00.00.000;END;0;0;0;;;;1\r\n";
// Lacks the step number on purpose: the tests put the number of the interrupted step in front, for
// example " 2".
const QByteArray SAFE_STATE_ROW = ";Safe state;;sent: OUTP,0;;\r\n";

class SafeRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        logFile = dir.filePath("sim.log");
        SimProcessOptions simOptions;
        simOptions.extraArgs = {"--log", logFile.toStdString()};
        sim = std::make_unique<SimProcess>(simOptions);
        ASSERT_TRUE(isStarted(*sim));
        setenv("TEZ_PORT_DIR", sim->portDir().c_str(), 1);
        options.testFile = dir.filePath("test.tst");
        options.reportFile = dir.filePath("out.rpt");
        options.settingsFile = dir.filePath("TEZCON.cfg");
        options.connectTimeoutS = 3;
        SettingsRecord record;
        record.portNumber = 2;
        record.baud = 19200;
        writeFile(options.settingsFile, encodeSettingsRecord(record));
    }
    void TearDown() override {
        sim.reset();
        unsetenv("TEZ_PORT_DIR");
    }

    // A failed ASSERT leaves only this helper, so the calling test goes on and then fails in its
    // own checks.
    static void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeStation(const QByteArray& ini) {
        options.stationFile = dir.filePath("station.ini");
        writeFile(options.stationFile, ini);
    }
    QByteArray readAll(const QString& name) const {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray simLog() const { return readAll(logFile); }
    // Emptied in place: tez-sim appends to the file it opened.
    void clearLog() { writeFile(logFile, QByteArray()); }
    QByteArray report() const { return readAll(options.reportFile); }
    // The source's lines as tez-sim logged them, without their times.
    QStringList sourceLines() const {
        QStringList lines;
        for (const QByteArray& line : simLog().split('\n')) {
            // The text searched for is ten characters long, so what follows it is the received
            // line: a log line ending in " source < OUTP,0" gives "OUTP,0". Lines without it, such
            // as those about the meter, are passed over.
            const qsizetype at = line.indexOf(" source < ");
            if (at >= 0)
                lines << QString::fromLatin1(line.mid(at + 10));
        }
        return lines;
    }
    // Waits (bounded) until the source has received Line.
    bool waitForSourceLine(const QString& line, int timeoutMs = 10000) {
        // Reads the log again every 20 ms and counts just the pauses, so the real limit is
        // somewhat above timeoutMs. The final look below covers a line that came during the last
        // pause.
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (sourceLines().contains(line))
                return true;
            QThread::msleep(20);
        }
        return sourceLines().contains(line);
    }
    // Once the runner has let go of the port: a marker through it, so every
    // byte sent before is in the log when the marker is.
    void settle() {
        // O_NOCTTY keeps the port, which is a terminal device, from becoming the controlling
        // terminal of the test process.
        const int fd = ::open(sim->sourcePath().c_str(), O_WRONLY | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "MARK\n", 5), 5);
        ::close(fd);
        ASSERT_TRUE(waitForSourceLine("MARK"));
    }
    // Once the runner has let go: what the source received after Line, up to
    // and with the marker.
    QStringList linesAfter(const QString& line) {
        settle();
        const QStringList lines = sourceLines();
        // Takes the first occurrence of the line, so a test with several runs has to empty the log
        // between them. If the line is missing, indexOf gives -1 and the whole log is returned,
        // which makes the comparison fail with everything shown.
        return lines.mid(lines.indexOf(line) + 1);
    }
    int run() {
        // Emptied first, because a test may call run() several times and then look for text from
        // the last run.
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return runTestHeadless(options, outStream, errStream);
    }
    // The program itself, started and in the run's long step.
    void startRunner(QProcess& process) {
        const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
        process.setWorkingDirectory(dir.path()); // TEZCON.cfg
        QStringList arguments{"--run-test", options.testFile, "--report", options.reportFile};
        if (!options.stationFile.isEmpty())
            arguments << "--station" << options.stationFile;
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // Returns once the source has the line of step 2. The runner is then inside its wait of 30
        // s, so whatever the test does next hits a known step.
        ASSERT_TRUE(waitForSourceLine("SOUR:VOLTAC,2")) << simLog().constData();
    }

    // Start in the window: the run begins once its guard has answered.
    static void startInWindow(TestWindow& window) {
        window.startButton->click();
        QElapsedTimer waited;
        waited.start();
        while (!window.runTimer->isActive() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(window.runTimer->isActive());
    }

    QTemporaryDir dir;
    QString logFile;
    std::unique_ptr<SimProcess> sim;
    HeadlessOptions options;
    QString out;
    QString err;
};

TEST_F(SafeRun, ASignalSendsTheSafeStateAndNamesItInTheLastRow) {
    ASSERT_TRUE(isBuilt(QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control"));
    writeFile(options.testFile, LONG_TEST);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QProcess process;
        startRunner(process);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), HEADLESS_NOT_RUN) << signal;
        EXPECT_TRUE(process.readAllStandardError().contains("Safe state sent: OUTP,0")) << signal;
        EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), (QStringList{"OUTP,0", "MARK"}))
            << signal << ": " << simLog().constData();
        EXPECT_TRUE(report().endsWith(" 2" + SAFE_STATE_ROW)) << report().constData();
        clearLog();
    }
}

// kill -9 leaves the program no say: the guard writes the safe state, unless
// the station turned it off.
TEST_F(SafeRun, TheGuardSendsTheSafeStateWhenTheRunnerIsKilled) {
    ASSERT_TRUE(isBuilt(QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control"));
    writeFile(options.testFile, LONG_TEST);
    for (const bool guard : {true, false}) {
        writeStation(guard ? "[SafeState]\nLine1=OUTP,0\nLine2=SOUR:VOLTAC,0\n"
                           : "[SafeState]\nGuard=false\n");
        QProcess process;
        startRunner(process);
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        if (guard) {
            ASSERT_TRUE(waitForSourceLine("SOUR:VOLTAC,0")) << simLog().constData();
        }
        const QStringList expected =
            guard ? QStringList{"OUTP,0", "SOUR:VOLTAC,0", "MARK"} : QStringList{"MARK"};
        EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), expected) << guard << ": " << simLog().constData();
        clearLog();
    }
}

// This process's guard child, or 0.
pid_t guardChild() {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (text.contains("(tez-guard)") && after.value(1).toInt() == ::getpid())
            return entry.toInt();
    }
    return 0;
}

// No byte goes to the source before a guard has answered ready; one that
// ends mid-run stops the run, and the program sends the safe state itself.
TEST_F(SafeRun, TheRunHoldsOnlyWithALiveGuard) {
    writeFile(options.testFile, LONG_TEST);
    options.guardProgram = "/bin/true";
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("The guard process cannot be started: it ended before it was ready"))
        << err.toStdString();
    EXPECT_EQ(sim->command("stats"), "ok answers=0 unknown=0 rejected=0 meter-unknown=0")
        << "the source received nothing";

    options.guardProgram.clear();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sourceLines().contains("SOUR:VOLTAC,2")) {
            watch.stop();
            ASSERT_GT(guardChild(), 0);
            ::kill(guardChild(), SIGKILL);
        }
    });
    watch.start(20);
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << err.toStdString();
    EXPECT_TRUE(report().endsWith(" 2;Run stopped here;;the guard process ended (killed by "
                                  "signal 9 (Killed));;Error!\r\n 2" +
                                  SAFE_STATE_ROW))
        << report().constData();
    EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), (QStringList{"OUTP,0", "MARK"}));
}

// A run that ends normally sends nothing extra, and its guard is gone.
TEST_F(SafeRun, ANormalEndSendsNothingMore) {
    writeFile(options.testFile, TEST_HEADER + " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;one;1\r\n"
                                              " 2;00.00.00.000;OUTP,1;0;0;0;;;on;1\r\n"
                                              " 3;00.00.00.000;END;0;0;0;;;;1\r\n");
    EXPECT_EQ(run(), HEADLESS_PASSED) << err.toStdString();
    // The output was switched on and must stay so: neither END nor the guard may send the safe
    // state after a run that came to its end.
    EXPECT_EQ(linesAfter("OUTP,1"), QStringList{"MARK"}) << simLog().constData();
    EXPECT_FALSE(report().contains("Safe state"));
}

TEST_F(SafeRun, TheTimeLimitSendsTheSafeState) {
    writeFile(options.testFile, LONG_TEST);
    // One second passes long before the 30 s of step 2 are over, so the limit strikes in that
    // step.
    options.maxTimeS = 1;
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << err.toStdString();
    EXPECT_TRUE(err.contains("Safe state sent: OUTP,0")) << err.toStdString();
    // Two rows close the report: first the reason for the stop, marked as an error, then the safe
    // state under the number of the step that was cut short.
    EXPECT_TRUE(report().endsWith(";Run stopped here;;time limit of 1 s reached;;Error!\r\n 2" +
                                  SAFE_STATE_ROW))
        << report().constData();
    EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), (QStringList{"OUTP,0", "MARK"}));
}

// The link goes in the long step and comes back half a second later: the
// safe state is the first thing the source hears.
TEST_F(SafeRun, ALostLinkGetsTheSafeStateWhenItIsBack) {
    writeFile(options.testFile, LONG_TEST);
    // run() holds this thread until the run is over, so the hangup has to come from a timer, which
    // fires in the event loop of the run.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sourceLines().contains("SOUR:VOLTAC,2")) {
            // Stopped before the command, so that later timeouts do not hang up a second time. The
            // ASSERT below leaves the lambda and not the test.
            watch.stop();
            ASSERT_EQ(sim->command("hangup 500"), "ok");
        }
    });
    watch.start(20);
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << err.toStdString();
    EXPECT_TRUE(err.contains("Safe state sent when the link came back: OUTP,0"))
        << err.toStdString();
    EXPECT_TRUE(report().endsWith(" 2;Safe state;;sent when the link came back: OUTP,0;;\r\n"))
        << report().constData();
    // Step 2's line is followed by the safe state alone: the run does not resume or repeat the
    // step after the link is back.
    EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), (QStringList{"OUTP,0", "MARK"}));
}

// A value written out in the test is refused before a byte goes; one that
// comes from a variable stops the run where it would have been sent.
TEST_F(SafeRun, TheStationsLimitsOnTheSteps) {
    writeStation("[Limits]\nMaxVoltageAC=250\n");
    writeFile(options.testFile, TEST_HEADER + " 1;00.00.00.000;SOUR:VOLTAC,230;0;0;0;;;ok;1\r\n"
                                              " 2;00.00.00.000;SOUR:VOLTAC,300;0;0;0;;;typo;1\r\n"
                                              " 3;00.00.00.000;END;0;0;0;;;;1\r\n");
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(
        err.contains(QRegularExpression("Step 2: 'SOUR:VOLTAC,300' not sent: .*MaxVoltageAC")))
        << err.toStdString();
    EXPECT_EQ(sim->command("stats"), "ok answers=0 unknown=0 rejected=0 meter-unknown=0")
        << "the source received nothing";
    EXPECT_FALSE(QFile::exists(options.reportFile));

    writeFile(options.testFile, TEST_HEADER + " 1;00.00.00.000;@SETVAR01;300;0;0;;;;1\r\n"
                                              " 2;00.00.00.000;SOUR:VOLTAC,230;0;0;0;;;ok;1\r\n"
                                              " 3;00.00.00.000;SOUR:VOLTAC,@VAR01;0;0;0;;;var;1\r\n"
                                              " 4;00.00.00.000;OUTP,1;0;0;0;;;on;1\r\n"
                                              " 5;00.00.00.000;END;0;0;0;;;;1\r\n");
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << err.toStdString();
    EXPECT_TRUE(report().endsWith(" 3" + SAFE_STATE_ROW)) << report().constData();
    EXPECT_TRUE(QString::fromLatin1(report()).contains(QRegularExpression(
        " 3;Run stopped here;;'SOUR:VOLTAC,300\\.0' not sent: [^;]*MaxVoltageAC[^;]*;;Error!\r\n")))
        << report().constData();
    EXPECT_EQ(linesAfter("SOUR:VOLTAC,230"), (QStringList{"OUTP,0", "MARK"}));
}

TEST_F(SafeRun, AStationFileThatCannotBeLoadedRefusesTheRun) {
    writeFile(options.testFile, LONG_TEST);
    const struct {
        const char* name;
        // The first case writes no file, so its name points to nothing.
        QByteArray ini; // empty: no file
        const char* reason;
    } cases[] = {
        {"missing", {}, "not found"},
        {"bad limit", "[Limits]\nMaxCurrent=lots\n", "MaxCurrent is not a number"},
        {"bad switch", "[SafeState]\nGuard=maybe\n", "Guard is neither true nor false"},
    };
    for (const auto& testCase : cases) {
        options.stationFile = dir.filePath(QStringLiteral("%1.ini").arg(testCase.name));
        if (!testCase.ini.isEmpty())
            writeFile(options.stationFile, testCase.ini);
        EXPECT_EQ(run(), HEADLESS_NOT_RUN) << testCase.name;
        EXPECT_TRUE(err.contains("Station file") && err.contains(testCase.reason))
            << testCase.name << ": " << err.toStdString();
    }
    // Checked once after all three cases, because the counters add up over the runs: zero means
    // that none of them sent anything.
    EXPECT_EQ(sim->command("stats"), "ok answers=0 unknown=0 rejected=0 meter-unknown=0");
}

// The window refuses a test whose written-out value crosses a limit; its
// Stop sends the safe state only where the station asks for it.
TEST_F(SafeRun, TheTestWindowsLimitsAndStop) {
    QStringList messages;
    setTezErrorReporter([&messages](const QString& message) { messages << message; });
    for (const bool onStop : {false, true}) {
        {
            Session session;
            session.loadSettings(options.settingsFile);
            session.station.limits.maxVoltageAC = 250;
            session.station.safeStateOnStop = onStop;
            Controlled controlled(session);
            TestWindow window(controlled.controller);
            window.askToSaveChanges = [](const QString&) { return int(QMessageBox::Discard); };
            window.stepGrid->setCells(COL_COMMAND, 1, "SOUR:VOLTAC,300");
            window.startButton->click();
            EXPECT_FALSE(window.runTimer->isActive());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.takeFirst().contains("Step 1: 'SOUR:VOLTAC,300' not sent"));

            window.stepGrid->setCells(COL_COMMAND, 1, "SOUR:VOLTAC,1");
            window.stepGrid->setCells(COL_COMMAND, 2, "SOUR:VOLTAC,2");
            window.stepGrid->setCells(COL_TIME, 2, "00.00.30.000");
            startInWindow(window);
            window.runTick();
            window.runTick();
            // The long step's line is out before Stop: written right after
            // the first, it waits in the port's queue while a slow reader
            // has not taken that one, and would go with the closed port.
            ASSERT_TRUE(tezWaitUntil([&] { return sourceLines().contains("SOUR:VOLTAC,2"); }))
                << simLog().constData();
            window.pauseButton->click();
            EXPECT_FALSE(window.runTimer->isActive());
            const ResultGrid& results = *window.resultGrid;
            const std::int32_t last = results.gridRowCount() - 1;
            EXPECT_EQ(results.cells(1, last), onStop ? "Safe state" : "");
            EXPECT_EQ(results.cells(3, last), onStop ? "sent: OUTP,0" : "");
            window.close();
        }
        const QStringList expected = onStop ? QStringList{"OUTP,0", "MARK"} : QStringList{"MARK"};
        EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), expected) << onStop << ": " << simLog().constData();
        clearLog();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    setTezErrorReporter(nullptr);
}

// In the window too, a lost link gets the safe state the moment it is back.
TEST_F(SafeRun, TheTestWindowSendsTheSafeStateWhenALostLinkIsBack) {
    QStringList messages;
    setTezErrorReporter([&messages](const QString& message) { messages << message; });
    {
        Session session;
        session.loadSettings(options.settingsFile);
        Controlled controlled(session);
        TestWindow window(controlled.controller);
        window.askToSaveChanges = [](const QString&) { return int(QMessageBox::Discard); };
        window.stepGrid->setCells(COL_COMMAND, 1, "SOUR:VOLTAC,1");
        window.stepGrid->setCells(COL_COMMAND, 2, "SOUR:VOLTAC,2");
        window.stepGrid->setCells(COL_TIME, 2, "00.00.30.000");
        startInWindow(window);
        window.runTick();
        window.runTick();
        ASSERT_TRUE(waitForSourceLine("SOUR:VOLTAC,2"));
        ASSERT_EQ(sim->command("hangup 300"), "ok");
        const ResultGrid& results = *window.resultGrid;
        const auto lastRow = [&](int col) {
            return results.cells(col, results.gridRowCount() - 1);
        };
        QElapsedTimer waited;
        waited.start();
        while (lastRow(1) != "Safe state" && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(lastRow(3), "sent when the link came back: OUTP,0");
        EXPECT_EQ(messages.value(0).left(27), "Connection lost at step 2: ");
        // The guard went with the port; the next run arms a live one.
        EXPECT_EQ(guardChild(), 0) << "reaped";
        startInWindow(window);
        EXPECT_GT(guardChild(), 0);
        window.pauseButton->click();
        window.close();
    }
    EXPECT_EQ(linesAfter("SOUR:VOLTAC,2"), (QStringList{"OUTP,0", "MARK"}));
    setTezErrorReporter(nullptr);
}

// A run a script starts holds its first byte until its guard has answered
// ready, as the runner's does: a guard that never answers ends the run
// before any step goes.
TEST_F(SafeRun, AScriptsRunWaitsForItsGuard) {
    writeFile(options.testFile, TEST_HEADER + " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;one;1\r\n"
                                              " 2;00.00.00.000;END;0;0;0;;;;1\r\n");
    Session session;
    session.loadSettings(options.settingsFile);
    Controlled controlled(session);
    ASSERT_EQ(controlled.controller.connectSource(), SourceController::Opening::Opened);
    const QByteArray chosen = qgetenv("TEZ_GUARD_PROGRAM");
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "a live guard" : "a guard that never answers");
        qputenv("TEZ_GUARD_PROGRAM", live ? chosen : QByteArray("/bin/true"));
        TestRunJob job(controlled.controller);
        QStringList logged;
        QObject::connect(&job, &TestRunJob::logged,
                         [&logged](const QString& line) { logged << line; });
        const QString why = job.start(options.testFile, QStringLiteral("remote 1"));
        qputenv("TEZ_GUARD_PROGRAM", chosen);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        QElapsedTimer waited;
        waited.start();
        while (job.running() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(job.running());
        if (live) {
            EXPECT_EQ(job.state(), TestRunJob::State::Passed) << logged.join('\n').toStdString();
            EXPECT_TRUE(waitForSourceLine("SOUR:VOLTAC,1")) << simLog().constData();
        } else {
            EXPECT_EQ(job.state(), TestRunJob::State::Aborted);
            EXPECT_TRUE(job.reportFile().isEmpty());
            EXPECT_TRUE(logged.join('\n').contains(
                "The guard process cannot be started: it ended before it was ready"))
                << logged.join('\n').toStdString();
            EXPECT_FALSE(sourceLines().contains("SOUR:VOLTAC,1")) << simLog().constData();
        }
    }
}

} // namespace
