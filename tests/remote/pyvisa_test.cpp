// PyVISA with its pure-Python backend as the client, as scripts use it:
// each script under pyvisa/ is run by the system's Python against a server
// the test starts on a free port.
#include "fakebackend.h"
#include "remoteserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");

// Runs Script with Port and Arguments while this thread's event loop
// serves the socket; its output on failure.
::testing::AssertionResult runScript(const QString& script, quint16 port,
                                     const QStringList& arguments = {}) {
    if (!QFileInfo(PYTHON).isExecutable())
        return ::testing::AssertionFailure()
               << "no " << PYTHON.toStdString()
               << ": install python3-pyvisa and python3-pyvisa-py (scripts/setup)";
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.setWorkingDirectory(QStringLiteral(TEZ_PYVISA_SCRIPTS));
    python.start(PYTHON, QStringList{script, QString::number(port)} + arguments);
    QElapsedTimer timer;
    timer.start();
    while (python.state() != QProcess::NotRunning && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (python.state() != QProcess::NotRunning) {
        python.kill();
        python.waitForFinished();
        return ::testing::AssertionFailure() << script.toStdString() << " did not finish\n"
                                             << python.readAll().toStdString();
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return ::testing::AssertionFailure()
               << script.toStdString() << " exited " << python.exitCode() << "\n"
               << python.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

TEST(PyVisa, TalksToTheServerAsAnInstrument) {
    FakeBackend backend;
    // The fake source answers and confirms by itself, a moment later.
    backend.onQuery = [&](FakeBackend::Pending& p) {
        p.answered({RemoteBackend::Answer::Outcome::Answered, "TEZ,TEZ-4000-PS,1234,3.06", {}});
    };
    backend.onCommand = [&](FakeBackend::Pending& p) {
        if (p.line.startsWith("SOUR:VOLTAC,300"))
            p.confirmed({RemoteBackend::Confirmation::Outcome::Refused,
                         "SOUR:VOLTAC,300 refused: above the station's MaxVoltageAC 250 V"});
        else
            p.confirmed({});
    };
    RemoteServer server(backend);
    QString error;
    ASSERT_TRUE(server.listen(ListenAddress{}, &error)) << error.toStdString();
    EXPECT_TRUE(runScript(QStringLiteral("fake_source.py"), server.address().port));
}

} // namespace
