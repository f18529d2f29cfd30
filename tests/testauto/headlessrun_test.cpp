// The headless runner: the reasons it cannot run, and whole runs against
// tez-sim on pseudo-terminals.
#include "headlessrun.h"

#include "channel.h"
#include "settings.h"
#include "simprocess.h"
#include "testglobals.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        options.testFile = dir.filePath("test.tst");
        options.reportFile = dir.filePath("out.rpt");
        options.settingsFile = dir.filePath("TEZCON.cfg");
        options.connectTimeoutS = 3;
    }
    void TearDown() override {
        resetChannelGlobals();
        resetSettingsGlobals();
        resetTestGlobals();
        unsetenv("TEZ_PORT_DIR");
        unsetenv("TEZ_GPIB_LIBRARY");
    }

    void writeSettings(std::int32_t port, std::int32_t ioType) {
        INITYP record;
        record.PORTNR = port;
        record.BAUD = 19200;
        record.IOTYPE = ioType;
        record.GPIBADDR = 5;
        setInitRecordName(record, "Device 1");
        QFile file(options.settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeInitRecord(record));
    }
    // Steps as "time;command;lower;upper;comment"; "END" follows.
    void writeTest(const QStringList& steps) {
        QByteArray bytes =
            "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;0000000042\r\n\r\n";
        int row = 1;
        for (const QString& step : steps) {
            const QStringList f = step.split(';');
            bytes += QStringLiteral("%1;%2;%3;0;0;0;%4;%5;%6;1\r\n")
                         .arg(row++, 2)
                         .arg(f[0], f[1], f[2], f[3], f[4])
                         .toLatin1();
        }
        bytes += QStringLiteral("%1;00.00.00.000;END;0;0;0;;;;1\r\n").arg(row, 2).toLatin1();
        QFile file(options.testFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    int run() {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return runTestHeadless(options, outStream, errStream);
    }

    QTemporaryDir dir;
    HeadlessOptions options;
    QString out;
    QString err;
};

TEST_F(HeadlessRun, ReasonsForNotRunning) {
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("not found")) << err.toStdString();

    writeTest({"00.00.00.000;VOLT 1;;;"});
    setenv("TEZ_PORT_DIR", dir.path().toLocal8Bit().constData(), 1);
    writeSettings(7, 0);
    QFile::link("/nonexistent/tty", dir.filePath("COM7"));
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("Cannot open port")) << err.toStdString();

    writeSettings(7, 2);
    setenv("TEZ_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("GPIB")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(options.reportFile));
}

TEST_F(HeadlessRun, CommandLineOptions) {
    char program[] = "tez-control";
    char runTest[] = "--run-test";
    char file[] = "a.tst";
    char connect[] = "--connect";
    char* withRun[] = {program, runTest, file};
    char* withoutRun[] = {program, connect};
    EXPECT_TRUE(isHeadlessRun(3, withRun));
    EXPECT_FALSE(isHeadlessRun(2, withoutRun));
}

TEST_F(HeadlessRun, TheProgramRunsTestsWithoutADisplay) {
    const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    if (!QFile::exists(program))
        GTEST_SKIP() << "tez-control is not built";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(program, {"--run-test", dir.filePath("missing.tst")});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(process.readAllStandardError().contains("not found"));

    process.start(program, {"--help"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray help = process.readAllStandardOutput();
    for (const char* option : {"--run-test", "--report", "--connect-timeout"})
        EXPECT_TRUE(help.contains(option)) << option;
}

class HeadlessRunAgainstSimulator : public HeadlessRun {
protected:
    void SetUp() override {
        HeadlessRun::SetUp();
        sim = std::make_unique<SimProcess>();
        if (!sim->running())
            GTEST_SKIP() << "tez-sim did not start: " << sim->error();
        setenv("TEZ_PORT_DIR", sim->portDir().c_str(), 1);
        writeSettings(2, 0);
    }
    void TearDown() override {
        sim.reset();
        HeadlessRun::TearDown();
    }
    std::unique_ptr<SimProcess> sim;
};

TEST_F(HeadlessRunAgainstSimulator, PassingAndFailingLimits) {
    const QStringList setup{"00.00.00.000;SOUR:VOLTAC,230;;;set", "00.00.00.500;OUTP,1;;;on"};
    writeTest(setup + QStringList{"00.00.00.500;MEAS:VOLT?;225;235;Output voltage"});
    EXPECT_EQ(run(), HEADLESS_PASSED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(out.startsWith("Connected: ")) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("  3 Output voltage +225\\.000 +23\\d\\.\\d\\d\\d "
                                                "+235\\.000\\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains("PASSED: 3 result rows, 0 marked Error!")) << out.toStdString();
    QFile report(options.reportFile);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray bytes = report.readAll();
    EXPECT_TRUE(bytes.startsWith("Test-Report:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 7 + 3);

    writeTest(setup + QStringList{"00.00.00.500;MEAS:VOLT?;240;250;Output voltage"});
    EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains("FAILED: 3 result rows, 1 marked Error!")) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("  3 Output voltage .* Error!\\n")))
        << out.toStdString();
}

TEST_F(HeadlessRunAgainstSimulator, SourceThatDoesNotAnswer) {
    writeTest({"00.00.00.000;VOLT 1;;;"});
    ASSERT_EQ(sim->command("drop 1").rfind("ok", 0), 0u) << "every answer dropped";
    options.connectTimeoutS = 1;
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("did not answer within 1 s")) << err.toStdString();
}

} // namespace
