// PyVISA with its pure-Python backend as the client, as scripts use it:
// each script under pyvisa/ is run by the system's Python against a server
// the test starts on a free port.
#include "fakebackend.h"
#include "remoteserver.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");

// Runs Script with Port and Arguments while this thread's event loop
// serves the socket; its output on failure.
::testing::AssertionResult runScript(const QString& script, quint16 port,
                                     const QStringList& arguments = {}) {
    // Only the interpreter is checked here, so its absence fails with the install hint. A missing
    // Python package surfaces later, through the script's own output and exit code.
    if (!QFileInfo(PYTHON).isExecutable())
        return ::testing::AssertionFailure()
               << "no " << PYTHON.toStdString()
               << ": install python3-pyvisa and python3-pyvisa-py (scripts/setup)";
    QProcess python;
    // Standard error is merged into standard output, so the single readAll() in each failure
    // message below also holds a Python traceback.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.setWorkingDirectory(QStringLiteral(TEZ_PYVISA_SCRIPTS));
    python.start(PYTHON, QStringList{script, QString::number(port)} + arguments);
    QElapsedTimer timer;
    timer.start();
    // A RemoteServer under test lives in this same thread, so the wait has to run the event loop.
    // A blocking waitForFinished() would leave the script's lines unread, and script and server
    // would wait for each other. Each pass is capped at 20 ms so that the process state and the 60
    // s limit are looked at again soon.
    while (python.state() != QProcess::NotRunning && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Still running here means the 60 s are over. The kill is followed by waitForFinished() so
    // that the process has ended, and its last output has arrived, before readAll() and before the
    // QProcess is destroyed.
    if (python.state() != QProcess::NotRunning) {
        python.kill();
        python.waitForFinished();
        return ::testing::AssertionFailure() << script.toStdString() << " did not finish\n"
                                             << python.readAll().toStdString();
    }
    // The exit status is tested first because an exit code means something only after a normal
    // exit; a script that crashed counts as failed whatever its code.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return ::testing::AssertionFailure()
               << script.toStdString() << " exited " << python.exitCode() << "\n"
               << python.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

// Client and server meet over a real socket while only the source is fake. The script's lines
// reach the RemoteServer from within runScript(), and the two callbacks play the source's link, so
// no test code runs between question and answer.
TEST(PyVisa, TalksToTheServerAsAnInstrument) {
    FakeBackend backend;
    // The fake source answers and confirms by itself, a moment later.
    backend.onQuery = [&](FakeBackend::Pending& p) {
        p.answered({RemoteBackend::Answer::Outcome::Answered, "TEZ,TEZ-4000-PS,1234,3.06", {}});
    };
    // The comparison is by prefix because the line arrives with its line end, as in
    // "SOUR:VOLTAC,300\n"; testing for equality with the bare command would never match and
    // nothing would be refused.
    backend.onCommand = [&](FakeBackend::Pending& p) {
        if (p.line.startsWith("SOUR:VOLTAC,300"))
            p.confirmed({RemoteBackend::Confirmation::Outcome::Refused,
                         "SOUR:VOLTAC,300 refused: above the station's MaxVoltageAC 250 V"});
        else
            p.confirmed({});
    };
    RemoteServer server(backend);
    QString error;
    // A default ListenAddress asks for port 0, which lets the system pick a free port. The real
    // number is known only after listen() and is read back from address() for the script.
    ASSERT_TRUE(server.listen(ListenAddress{}, &error)) << error.toStdString();
    EXPECT_TRUE(runScript(QStringLiteral("fake_source.py"), server.address().port));
}

// A station file that cannot be used serves nobody: --serve ends with exit 2
// before it connects or listens, naming the file and why.
TEST(Serve, AStationFileThatCannotBeUsedServesNobody) {
    // The configuration lives in a directory of its own, handed to the child alone through
    // XDG_CONFIG_HOME. The broken station file therefore can't reach the tests below, which use
    // this process's own XDG_CONFIG_HOME.
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("tez-control"));
    QFile station(config.filePath("tez-control/station.ini"));
    ASSERT_TRUE(station.open(QIODevice::WriteOnly));
    // The voltage limit is valid and only "5A" is not, because of its unit. One bad value must be
    // enough to refuse the whole file, not just that entry.
    station.write("[Limits]\nMaxVoltageAC=250\nMaxCurrent=5A\n");
    // Closing flushes the text to disk; the child started below must find the complete file.
    station.close();
    QProcess serve;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    serve.setProcessEnvironment(env);
    serve.setWorkingDirectory(config.path());
    serve.start(TEZ_BINARY_DIR "/app/tez-control", {"--serve", "--listen", "0"});
    // A server that accepted the file would keep running, so this wait is itself a check: it fails
    // after 20 s if the program serves instead of ending.
    ASSERT_TRUE(serve.waitForFinished(20000));
    EXPECT_EQ(serve.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(serve.readAllStandardError());
    EXPECT_TRUE(err.contains("Station file refused: " + station.fileName()) &&
                err.contains("MaxCurrent is not a number: '5A'"))
        << err.toStdString();
    EXPECT_FALSE(serve.readAllStandardOutput().contains("Listening")) << "nobody is served";
}

// A test that sets the output, checks it, and waits long enough for a
// script to try a command meanwhile.
const char* const RUN_TEST =
    "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;0000000042\r\n\r\n"
    " 1;00.00.00.000;SOUR:VOLTAC,230;0;0;0;;;set;1\r\n"
    " 2;00.00.00.500;OUTP,1;0;0;0;;;on;1\r\n"
    " 3;00.00.02.000;MEAS:VOLT?;0;0;0;225;235;Output voltage;1\r\n"
    " 4;00.00.00.000;END;0;0;0;;;;1\r\n";

// tez-control --serve on a free port in front of tez-sim, the station's
// limit at 250 V; the port it listens on once it says so.
class ServedSource : public ::testing::Test {
protected:
    // The order matters: the simulator has to run before its port directory can be passed on, and
    // the station file and the test file must be written and closed before tez-control starts.
    // Each ASSERT leaves SetUp() at once, and googletest then skips the test body but still calls
    // TearDown().
    void SetUp() override {
        SimProcessOptions options;
        options.meterCom = 0;
        // The simulator logs into the test's own directory, where sourceLines() reads the file
        // back.
        options.extraArgs = {"--log", dir.filePath("sim.log").toStdString()};
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->running()) << sim->error();
        // The path is built from this process's XDG_CONFIG_HOME. The child gets the same value
        // through systemEnvironment() below, so both mean the same station.ini.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/tez-control";
        QDir().mkpath(config);
        QFile station(config + "/station.ini");
        ASSERT_TRUE(station.open(QIODevice::WriteOnly));
        station.write("[Limits]\nMaxVoltageAC=250\n");
        station.close();
        QFile test(dir.filePath("run.tst"));
        ASSERT_TRUE(test.open(QIODevice::WriteOnly));
        test.write(RUN_TEST);
        test.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEZ_PORT_DIR", QString::fromStdString(sim->portDir()));
        serve.setProcessEnvironment(env);
        serve.setWorkingDirectory(dir.path());
        serve.setProcessChannelMode(QProcess::SeparateChannels);
        serve.start(TEZ_BINARY_DIR "/app/tez-control", {"--serve", "--listen", "0"});
        QElapsedTimer timer;
        timer.start();
        // The loop ends when the port is known, after 20 s, or as soon as the program has exited,
        // so a failed start doesn't cost the full time. The assertion after it tells success from
        // the other two by the port still being 0.
        while (port == 0 && timer.elapsed() < 20000 && serve.state() != QProcess::NotRunning) {
            serve.waitForReadyRead(100);
            output += serve.readAllStandardOutput();
            const qsizetype at = output.indexOf("Listening on 127.0.0.1:");
            if (at >= 0 && output.indexOf('\n', at) > at)
                port = static_cast<quint16>(
                    output.mid(at + 23, output.indexOf('\n', at) - at - 23).toUInt());
        }
        ASSERT_NE(port, 0) << "tez-control --serve did not listen: " << output.toStdString()
                           << serve.readAllStandardError().toStdString();
    }
    void TearDown() override {
        // A test may have ended the server itself, in which case there is nothing left to stop.
        // Otherwise terminate() sends SIGTERM, and the server has to finish within 10 s with exit
        // code 0, which makes a clean shutdown part of each test that leaves it running.
        if (serve.state() != QProcess::NotRunning) {
            serve.terminate();
            EXPECT_TRUE(serve.waitForFinished(10000));
            EXPECT_EQ(serve.exitCode(), 0) << serve.readAllStandardError().toStdString();
        }
    }

    // The source's lines as tez-sim logged them, without their times.
    QStringList sourceLines() const {
        // The log is opened afresh on each call, so a caller that polls sees lines added
        // meanwhile. A log that can't be opened gives an empty list, which looks the same as a
        // source that has received nothing.
        QFile log(dir.filePath("sim.log"));
        QStringList lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : log.readAll().split('\n')) {
            // The marker " source < " is 10 characters long, so skipping it leaves the bare
            // command: "t source < OUTP,0" has it at 1, and mid(11) is "OUTP,0". Log lines without
            // the marker are dropped.
            const qsizetype at = line.indexOf(" source < ");
            if (at >= 0)
                lines << QString::fromLatin1(line.mid(at + 10));
        }
        return lines;
    }

    // Members are destroyed in reverse order, so the directory goes last, after the server and the
    // simulator that work in it.
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    QProcess serve;
    QByteArray output;
    // Stays 0 until the server has announced its port; SetUp() uses that as its loop condition.
    quint16 port = 0;
};

TEST_F(ServedSource, AScriptDrivesTheSourceBesideThePolling) {
    EXPECT_TRUE(runScript(QStringLiteral("served_source.py"), port, {dir.filePath("run.tst")}))
        << serve.readAllStandardError().toStdString();
}

// A closed terminal (SIGHUP) ends the server as SIGTERM does: a script's test
// run still going is cut short by the program itself, with its safe state
// and its report, and the server exits 0.
TEST_F(ServedSource, ASignalCutsAScriptsRunShortWithItsSafeState) {
    // The 30 s step keeps the run going while the signal arrives. The serial number 77 matters
    // too, since the report is looked up below by the name it leads to.
    QFile test(dir.filePath("long.tst"));
    ASSERT_TRUE(test.open(QIODevice::WriteOnly));
    test.write("Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;77\r\n\r\n"
               " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;one;1\r\n"
               " 2;00.00.30.000;SOUR:VOLTAC,2;0;0;0;;;long;1\r\n"
               " 3;00.00.00.000;END;0;0;0;;;;1\r\n");
    test.close();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    // TEZC:TEST:RUN itself sends no answer, so SYST:ERR? follows in the same write: the reply
    // "0,\"No error\"" shows that the run was accepted.
    client.write("TEZC:TEST:RUN \"" + QFile::encodeName(test.fileName()) + "\"\nSYST:ERR?\n");
    QByteArray answer;
    while (!answer.endsWith('\n') && client.waitForReadyRead(5000))
        answer += client.readAll();
    ASSERT_EQ(answer, "0,\"No error\"\n");
    QElapsedTimer waited;
    waited.start();
    // The signal must hit a run in progress, so the test first waits until the second step shows
    // in the simulator's log. Plain sleeping is enough here because server and simulator are
    // separate processes that need nothing from this thread.
    while (!sourceLines().contains("SOUR:VOLTAC,2") && waited.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_TRUE(sourceLines().contains("SOUR:VOLTAC,2"));

    ::kill(static_cast<pid_t>(serve.processId()), SIGHUP);
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0) << serve.readAllStandardError().toStdString();
    // Only the lines from the last step on are searched, so an OUTP,0 sent earlier can't pass for
    // the safe state. The assertion before the signal has shown that the step is in the log, so
    // indexOf() finds it.
    const QStringList lines = sourceLines();
    EXPECT_TRUE(lines.mid(lines.indexOf("SOUR:VOLTAC,2")).contains("OUTP,0"))
        << lines.join('\n').toStdString();
    const QDir reports(qEnvironmentVariable("XDG_DATA_HOME") + "/tez-control/reports");
    bool reported = false;
    // The wildcard covers whatever follows the serial number in the file name; one matching report
    // with the safe-state line is enough.
    for (const QString& name : reports.entryList({"TEZ-1500-77*.rpt"}, QDir::Files)) {
        QFile report(reports.filePath(name));
        reported = reported || (report.open(QIODevice::ReadOnly) &&
                                report.readAll().contains(";Safe state;;sent: OUTP,0;;"));
    }
    EXPECT_TRUE(reported) << "no report of the run with its safe state in "
                          << reports.path().toStdString();
}

} // namespace
