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
        ASSERT_TRUE(Dir.isValid());
        Options.TestFile = Dir.filePath("test.tst");
        Options.ReportFile = Dir.filePath("out.rpt");
        Options.SettingsFile = Dir.filePath("TEZCON.cfg");
        Options.ConnectTimeoutS = 3;
    }
    void TearDown() override {
        ResetChannelGlobals();
        ResetSettingsGlobals();
        ResetTestGlobals();
        unsetenv("TEZ_PORT_DIR");
        unsetenv("TEZ_GPIB_LIBRARY");
    }

    void WriteSettings(std::int32_t Port, std::int32_t IoType) {
        INITYP Record;
        Record.PORTNR = Port;
        Record.BAUD = 19200;
        Record.IOTYPE = IoType;
        Record.GPIBADDR = 5;
        SetInitRecordName(Record, "Device 1");
        QFile File(Options.SettingsFile);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(EncodeInitRecord(Record));
    }
    // Steps as "time;command;lower;upper;comment"; "END" follows.
    void WriteTest(const QStringList& Steps) {
        QByteArray Bytes =
            "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;0000000042\r\n\r\n";
        int Row = 1;
        for (const QString& Step : Steps) {
            const QStringList F = Step.split(';');
            Bytes += QStringLiteral("%1;%2;%3;0;0;0;%4;%5;%6;1\r\n")
                         .arg(Row++, 2)
                         .arg(F[0], F[1], F[2], F[3], F[4])
                         .toLatin1();
        }
        Bytes += QStringLiteral("%1;00.00.00.000;END;0;0;0;;;;1\r\n").arg(Row, 2).toLatin1();
        QFile File(Options.TestFile);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
    }
    int Run() {
        Out.clear();
        Err.clear();
        QTextStream OutStream(&Out);
        QTextStream ErrStream(&Err);
        return RunTestHeadless(Options, OutStream, ErrStream);
    }

    QTemporaryDir Dir;
    THeadlessOptions Options;
    QString Out;
    QString Err;
};

TEST_F(HeadlessRun, ReasonsForNotRunning) {
    EXPECT_EQ(Run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(Err.contains("not found")) << Err.toStdString();

    WriteTest({"00.00.00.000;VOLT 1;;;"});
    setenv("TEZ_PORT_DIR", Dir.path().toLocal8Bit().constData(), 1);
    WriteSettings(7, 0);
    QFile::link("/nonexistent/tty", Dir.filePath("COM7"));
    EXPECT_EQ(Run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(Err.contains("Cannot open port")) << Err.toStdString();

    WriteSettings(7, 2);
    setenv("TEZ_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    EXPECT_EQ(Run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(Err.contains("GPIB")) << Err.toStdString();
    EXPECT_FALSE(QFile::exists(Options.ReportFile));
}

TEST_F(HeadlessRun, CommandLineOptions) {
    char Program[] = "tez-control";
    char RunTest[] = "--run-test";
    char File[] = "a.tst";
    char Connect[] = "--connect";
    char* WithRun[] = {Program, RunTest, File};
    char* WithoutRun[] = {Program, Connect};
    EXPECT_TRUE(IsHeadlessRun(3, WithRun));
    EXPECT_FALSE(IsHeadlessRun(2, WithoutRun));
}

TEST_F(HeadlessRun, TheProgramRunsTestsWithoutADisplay) {
    const QString Program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    if (!QFile::exists(Program))
        GTEST_SKIP() << "tez-control is not built";
    QProcess Process;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove("QT_QPA_PLATFORM");
    Environment.remove("DISPLAY");
    Environment.remove("WAYLAND_DISPLAY");
    Process.setProcessEnvironment(Environment);
    Process.start(Program, {"--run-test", Dir.filePath("missing.tst")});
    ASSERT_TRUE(Process.waitForFinished(20000));
    EXPECT_EQ(Process.exitCode(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(Process.readAllStandardError().contains("not found"));

    Process.start(Program, {"--help"});
    ASSERT_TRUE(Process.waitForFinished(20000));
    const QByteArray Help = Process.readAllStandardOutput();
    for (const char* Option : {"--run-test", "--report", "--connect-timeout"})
        EXPECT_TRUE(Help.contains(Option)) << Option;
}

class HeadlessRunAgainstSimulator : public HeadlessRun {
protected:
    void SetUp() override {
        HeadlessRun::SetUp();
        Sim = std::make_unique<SimProcess>();
        if (!Sim->Running())
            GTEST_SKIP() << "tez-sim did not start: " << Sim->Error();
        setenv("TEZ_PORT_DIR", Sim->PortDir().c_str(), 1);
        WriteSettings(2, 0);
    }
    void TearDown() override {
        Sim.reset();
        HeadlessRun::TearDown();
    }
    std::unique_ptr<SimProcess> Sim;
};

TEST_F(HeadlessRunAgainstSimulator, PassingAndFailingLimits) {
    const QStringList Setup{"00.00.00.000;SOUR:VOLTAC,230;;;set", "00.00.00.500;OUTP,1;;;on"};
    WriteTest(Setup + QStringList{"00.00.00.500;MEAS:VOLT?;225;235;Output voltage"});
    EXPECT_EQ(Run(), HEADLESS_PASSED) << Err.toStdString() << Out.toStdString();
    EXPECT_TRUE(Out.startsWith("Connected: ")) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QRegularExpression("  3 Output voltage +225\\.000 +23\\d\\.\\d\\d\\d "
                                                "+235\\.000\\n")))
        << Out.toStdString();
    EXPECT_TRUE(Out.contains("PASSED: 3 result rows, 0 marked Error!")) << Out.toStdString();
    QFile Report(Options.ReportFile);
    ASSERT_TRUE(Report.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Report.readAll();
    EXPECT_TRUE(Bytes.startsWith("Test-Report:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\n"));
    EXPECT_EQ(Bytes.count("\r\n"), 7 + 3);

    WriteTest(Setup + QStringList{"00.00.00.500;MEAS:VOLT?;240;250;Output voltage"});
    EXPECT_EQ(Run(), HEADLESS_FAILED) << Err.toStdString() << Out.toStdString();
    EXPECT_TRUE(Out.contains("FAILED: 3 result rows, 1 marked Error!")) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QRegularExpression("  3 Output voltage .* Error!\\n")))
        << Out.toStdString();
}

TEST_F(HeadlessRunAgainstSimulator, SourceThatDoesNotAnswer) {
    WriteTest({"00.00.00.000;VOLT 1;;;"});
    ASSERT_EQ(Sim->Command("drop 1").rfind("ok", 0), 0u) << "every answer dropped";
    Options.ConnectTimeoutS = 1;
    EXPECT_EQ(Run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(Err.contains("did not answer within 1 s")) << Err.toStdString();
}

} // namespace
