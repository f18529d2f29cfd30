// Test runs over a network port: a whole run through ser2net, and the guard
// that writes the safe state over the same connection when the program is
// killed.
#include "ser2netfixture.h"

#include "headlessrun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <csignal>

namespace {

// Runs test files through ser2net against the simulated source on COM2. The first test calls
// runTestHeadless in this process and judges its result code and printed summary. The second
// starts tez-control as a process of its own, kills it in mid-run and judges the lines tez-sim
// logged. Both build their test file from this header plus step rows, and rely on the port link
// and paths made in SetUp.
const QByteArray TEST_HEADER =
    "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;42\r\n\r\n";

// ASSERT_TRUE leaves only this helper, so a failed open is recorded but the calling test goes on.
void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class Ser2netRun : public Ser2netTest {
protected:
    void SetUp() override {
        Ser2netTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // linkPort would go on to ask a server that may not exist for its address.
        if (HasFatalFailure())
            return;
        linkPort(2, NetKind::Rfc2217);
        writeSettings(2, 0);
        options.testFile = workDir.filePath("test.tst");
        options.reportFile = workDir.filePath("out.rpt");
        options.settingsFile = workDir.filePath("TEZCON.cfg");
        options.connectTimeoutS = 5;
    }
    // Compares whole lines, so waiting for "SOUR:VOLTAC,2" is not met by "SOUR:VOLTAC,230".
    bool waitForSourceLine(const QString& line, int timeoutMs = 10000) {
        return tezWaitUntil([&] { return sourceLines().contains(line); }, timeoutMs);
    }

    HeadlessOptions options;
};

TEST_F(Ser2netRun, AWholeTestRunPasses) {
    // Step 1 sets 230 V and step 3 accepts 225 to 235, so the measurement passes. The END row
    // gives no result, which leaves the 3 rows counted below.
    writeFile(options.testFile, TEST_HEADER + " 1;00.00.00.000;SOUR:VOLTAC,230;0;0;0;;;set;1\r\n"
                                              " 2;00.00.00.500;OUTP,1;0;0;0;;;on;1\r\n"
                                              " 3;00.00.00.500;MEAS:VOLT?;0;0;0;225;235;U;1\r\n"
                                              " 4;00.00.00.000;END;0;0;0;;;;1\r\n");
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    EXPECT_EQ(runTestHeadless(options, outStream, errStream), HEADLESS_PASSED)
        << err.toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains("PASSED: 3 result rows, 0 marked Error!")) << out.toStdString();
}

// kill -9 leaves the program no say: the guard holds a copy of the socket,
// so the connection outlives the program and carries the safe state.
TEST_F(Ser2netRun, TheGuardWritesTheSafeStateOverTheConnectionWhenTheProgramIsKilled) {
    const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    ASSERT_TRUE(QFile::exists(program)) << "tez-control is not built: " << program.toStdString();
    // Step 2 lasts 30 s, longer than the 10 s allowed for its line to show up, so the kill lands
    // inside the run and not after its end.
    writeFile(options.testFile, TEST_HEADER + " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;one;1\r\n"
                                              " 2;00.00.30.000;SOUR:VOLTAC,2;0;0;0;;;long;1\r\n"
                                              " 3;00.00.00.000;END;0;0;0;;;;1\r\n");
    const QString station = workDir.filePath("station.ini");
    writeFile(station, "[SafeState]\nLine1=OUTP,0\nLine2=SOUR:VOLTAC,0\n");
    QProcess process;
    process.setWorkingDirectory(workDir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEZ_PORT_DIR", portDir.path());
    process.setProcessEnvironment(environment);
    process.start(program, {"--run-test", options.testFile, "--report", options.reportFile,
                            "--station", station});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(waitForSourceLine("SOUR:VOLTAC,2")) << sourceLines().join('\n').toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    // Waits for the last safe-state line, so that both are in the log before it is read for the
    // comparison.
    ASSERT_TRUE(waitForSourceLine("SOUR:VOLTAC,0")) << sourceLines().join('\n').toStdString();
    const QStringList lines = sourceLines();
    // Everything after the step's own line must equal the station file's two lines: in that order,
    // once each, with nothing in between or behind.
    EXPECT_EQ(lines.mid(lines.indexOf("SOUR:VOLTAC,2") + 1),
              (QStringList{"OUTP,0", "SOUR:VOLTAC,0"}));
}

} // namespace
