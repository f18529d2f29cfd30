// SIGTERM and SIGHUP end the window as Quit does: a test run in progress
// stops with the safe state, and the port is left so that anyone may open
// it again.
#include "mainwindow_fixture.h"

#include "resultgrid.h"
#include "simprocess.h"
#include "stringgrid.h"
#include "testfile.h"
#include "testwindow.h"
#include "windowsignals.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

TEST_F(MainWindowTest, ASignalStopsATestRunWithTheSafeStateAndQuits) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = create();
    f.show();
    // A child of the window, as the window opens it, and gone before the
    // window's controller is.
    const std::unique_ptr<TestWindow> test(new TestWindow(f.controller(), &f));
    test->askToSaveChanges = [](const QString&) {
        ADD_FAILURE() << "nobody is there to answer";
        return 0;
    };
    test->show();
    test->stepGrid->setCells(COL_COMMAND, 1, "SOUR:VOLTAC,1");
    test->stepGrid->setCells(COL_TIME, 1, "00.00.30.000");
    test->startButton->click();
    ASSERT_TRUE(tezWaitUntil([&] { return test->runTimer->isActive(); })) << "the guard answered";
    test->runTick();
    EXPECT_TRUE(source.readFor(14).contains("SOUR:VOLTAC,1\n"));

    endWindowsBySignal(f, "stopped by SIGTERM");
    EXPECT_EQ(source.readFor(7), "OUTP,0\n");
    EXPECT_FALSE(test->isVisible());
    EXPECT_FALSE(f.isVisible());
    const ResultGrid& results = *test->resultGrid;
    const std::int32_t last = results.gridRowCount() - 1;
    EXPECT_EQ(results.cells(3, last - 1), "stopped by SIGTERM");
    EXPECT_EQ(results.cells(3, last), "sent: OUTP,0");
    EXPECT_FALSE(f.session().command().isOpen()) << "the port is closed as on Quit";
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The program itself, connected to tez-sim, ended by a signal.
TEST_F(MainWindowTest, ASignalLeavesThePortForAnyoneToOpen) {
    SimProcess sim;
    ASSERT_TRUE(sim.running()) << sim.error();
    writeSettings(2, 0);
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TEZ_PORT_DIR", QString::fromStdString(sim.portDir()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(workDir.path());
        program.start(QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control", {"--connect"});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Polling: the source answers this program too.
        const std::string before = sim.command("stats");
        ASSERT_TRUE(tezWaitUntil([&] { return sim.command("stats") != before; }));
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
        // A port left in exclusive use opens for root alone.
        const int fd = ::open(sim.sourcePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        int exclusive = 1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }
}

} // namespace
