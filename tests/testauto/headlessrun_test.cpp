// The headless runner: the reasons it cannot run, and whole runs against
// tez-sim on pseudo-terminals.
#include "headlessrun.h"

#include "ptypair.h"
#include "required.h"
#include "runhistory.h"
#include "settings.h"
#include "simprocess.h"
#include "testfile.h"

#include "qtprint.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

// Gives each test its own folder with the names of a test, a report and a settings file, and
// helpers that fill them. A test writes the files it needs, calls run() and then checks the exit
// code, the two output texts and the report.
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
        // Environment variables belong to the whole process and would otherwise reach the tests
        // that follow.
        unsetenv("TEZ_PORT_DIR");
        unsetenv("TEZ_GPIB_LIBRARY");
    }

    // The port number selects the entry "COM" plus number in TEZ_PORT_DIR. In these tests ioType 0
    // is the serial channel and 2 is GPIB.
    void writeSettings(std::int32_t port, std::int32_t ioType) {
        SettingsRecord record;
        record.portNumber = port;
        record.baud = 19200;
        record.ioType = ioType;
        record.gpibAddress = 5;
        setSettingsRecordName(record, "Device 1");
        QFile file(options.settingsFile);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeSettingsRecord(record));
    }
    // Steps as "time;command;lower;upper;comment[;show]"; "END" follows.
    void writeTest(const QStringList& steps) {
        QByteArray bytes =
            "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;0000000042\r\n\r\n";
        int row = 1;
        for (const QString& step : steps) {
            const QStringList f = step.split(';');
            bytes += QStringLiteral("%1;%2;%3;0;0;0;%4;%5;%6;%7\r\n")
                         .arg(row++, 2)
                         .arg(f[0], f[1], f[2], f[3], f[4], f.value(5, "1"))
                         .toLatin1();
        }
        bytes += QStringLiteral("%1;00.00.00.000;END;0;0;0;;;;1\r\n").arg(row, 2).toLatin1();
        writeFile(options.testFile, bytes);
    }
    static void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The report the last run's summary names ("_1", ... when the file was
    // there already), else the one asked for.
    QByteArray reportBytes() const {
        // The name ends with the line, as the dot does not match a line end. A report that cannot
        // be opened gives an empty array, so checks for its content fail.
        const QRegularExpressionMatch named = QRegularExpression("; report (.*)\\n").match(out);
        QFile report(named.hasMatch() ? named.captured(1) : options.reportFile);
        return report.open(QIODevice::ReadOnly) ? report.readAll() : QByteArray();
    }
    int run() {
        // Both texts are emptied first, so they hold the last run only. Being members, they can
        // also be read by a timer that fires during the run.
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return runTestHeadless(options, outStream, errStream);
    }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
    HeadlessOptions options;
    QString out;
    QString err;
};

TEST_F(HeadlessRun, ReasonsForNotRunning) {
    // Nothing has been written yet, so the missing test file is the first reason met.
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("not found")) << err.toStdString();

    writeTest({"00.00.00.000;VOLT 1;;;"});
    setenv("TEZ_PORT_DIR", dir.path().toLocal8Bit().constData(), 1);
    writeSettings(7, 0);
    // A link to nowhere: the entry COM7 is there, but opening it fails.
    QFile::link("/nonexistent/tty", dir.filePath("COM7"));
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("Cannot open port")) << err.toStdString();

    writeSettings(7, 2);
    setenv("TEZ_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    // A trial of GPIB leaves it chosen in the settings file: the message names the file.
    EXPECT_TRUE(err.contains("GPIB is configured in " + options.settingsFile)) << err.toStdString();
    // None of the refused runs so far may have left a report.
    EXPECT_FALSE(QFile::exists(options.reportFile));

    // The settings file's own warning reaches the station's log.
    writeSettings(999, 0);
    // COM2 gets a dead link as well, so a run that goes on with that port after the warning cannot
    // connect either.
    QFile::link("/nonexistent/tty", dir.filePath("COM2"));
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("Port number 999 in the settings file is outside 1 to 256"))
        << err.toStdString();

    // FIFOs where the files belong are refused at once, never waited on.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Walks over the option to replace by pointer to member. Opening a FIFO for reading normally
    // blocks until a writer comes, so a missing check would show as a hanging test.
    for (QString HeadlessOptions::*file :
         {&HeadlessOptions::testFile, &HeadlessOptions::settingsFile}) {
        HeadlessOptions saved = options;
        options.*file = fifo;
        EXPECT_EQ(run(), HEADLESS_NOT_RUN);
        EXPECT_TRUE(err.contains("not a regular file")) << err.toStdString();
        // Restored so that the next round has only its own file replaced.
        options = saved;
    }
}

// The limit of the time-out lies where milliseconds leave a signed 32-bit number: 2147483 s is
// 2147483000 ms and fits below 2147483647, while 2147484 s does not.
TEST_F(HeadlessRun, OptionValuesAreRangeChecked) {
    const struct {
        QStringList arguments;
        bool ok;
        int connectTimeoutS;
        int maxTimeS;
    } cases[] = {
        {{"--run-test", "a.tst"}, true, 5, 0},
        {{"--run-test", "a.tst", "--connect-timeout", "10", "--max-time", "60"}, true, 10, 60},
        {{"--run-test", "a.tst", "--connect-timeout", "2147484"}, false, 0, 0},
        {{"--run-test", "a.tst", "--connect-timeout", "0"}, false, 0, 0},
        {{"--run-test", "a.tst", "--connect-timeout", "1.5"}, false, 0, 0},
        {{"--run-test", "a.tst", "--max-time", "abc"}, false, 0, 0},
        {{"--run-test", "a.tst", "--max-time", "-3"}, false, 0, 0},
        {{"--run-test", "a.tst", "stray"}, false, 0, 0},
    };
    for (const auto& testCase : cases) {
        QCommandLineParser parser;
        addHeadlessRunOptions(parser);
        // The parser itself accepts each of these lines, stray argument included; the refusals
        // must come from headlessOptionsFrom().
        ASSERT_TRUE(parser.parse(QStringList{"tez-control"} + testCase.arguments));
        HeadlessOptions parsed;
        QString error;
        const std::string label = testCase.arguments.join(' ').toStdString();
        ASSERT_EQ(headlessOptionsFrom(parser, parsed, error), testCase.ok) << label;
        // For a refused line the numbers in the table are not compared; only a message is
        // required.
        if (testCase.ok) {
            EXPECT_EQ(parsed.connectTimeoutS, testCase.connectTimeoutS) << label;
            EXPECT_EQ(parsed.maxTimeS, testCase.maxTimeS) << label;
        } else {
            EXPECT_FALSE(error.isEmpty()) << label;
        }
    }
}

TEST_F(HeadlessRun, TheProgramRunsTestsWithoutADisplay) {
    const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    ASSERT_TRUE(isBuilt(program));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these gone, a desktop session running the test cannot lend the program its display and
    // hide that it needs one.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(environment);
    // The message "not found" shows that the program got past its start and as far as looking for
    // the test file.
    process.start(program, {"--run-test", dir.filePath("missing.tst")});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(process.readAllStandardError().contains("not found"));

    process.start(program, {"--help"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray help = process.readAllStandardOutput();
    for (const char* option :
         {"--run-test", "--report", "--connect-timeout", "--junit", "--max-time"})
        EXPECT_TRUE(help.contains(option)) << option;

    // Every command-line error: exit 2, the reason and the usage on stderr.
    const QString test = dir.filePath("missing.tst");
    const QStringList wrongLines[] = {
        {"--run-test", test, "--frobnicate"},
        {"--run-test", test, "--report"},
        {"--run-test"},
        {"--run-test", test, "--connect-timeout", "2147484"},
        {"--run-test", test, "--max-time", "soon"},
        // Options of another mode, repeated values, and the window's own line.
        {"--run-test", test, "--duration", "5"},
        {"--run-test", test, "--connect"},
        {"--run-test", test, "--run-test", test},
        {"--run-test", test, "--report", "a.rpt", "--report", "b.rpt"},
        {"--record", "a.csv", "--max-time", "5"},
        {"--record", "a.csv", "--report", "a.rpt"},
        {"--record", "a.csv", "--record", "b.csv"},
        {"--record", "a.csv", "--station", "station.ini"},
        {"--run-test", test, "--station", ""},
        {"--bogus"},
        {"--connect", "--junit", "a.xml"},
        {"stray"},
    };
    for (const QStringList& arguments : wrongLines) {
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        const QByteArray err = process.readAllStandardError();
        // The exit code means something only after a normal exit, so a crash must be told apart
        // first.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), HEADLESS_NOT_RUN) << arguments.join(' ').toStdString();
        EXPECT_TRUE(err.contains("--run-test <FILE.tst>")) << "usage: " << err.toStdString();
        EXPECT_FALSE(err.contains("not found")) << "refused before the run";
    }
}

// Adds a simulator of its own to each test, so faults and counters set in one test do not reach
// another. The settings name port 2 on the serial channel, where the simulated source is found.
class HeadlessRunAgainstSimulator : public HeadlessRun {
protected:
    void SetUp() override {
        // The base class comes first: it sets the name of the settings file that writeSettings()
        // needs below.
        HeadlessRun::SetUp();
        sim = std::make_unique<SimProcess>();
        ASSERT_TRUE(isStarted(*sim));
        // The folder holds the simulator's ports under the names the program looks for, COM2 for
        // the source and COM3 for the meter.
        setenv("TEZ_PORT_DIR", sim->portDir().c_str(), 1);
        writeSettings(2, 0);
    }
    void TearDown() override {
        // The simulator ends before the variables that point to it are removed.
        sim.reset();
        HeadlessRun::TearDown();
    }
    std::unique_ptr<SimProcess> sim;
};

TEST_F(HeadlessRunAgainstSimulator, PassingAndFailingLimits) {
    // Sets 230 V and switches the output on, so the query added to it is step 3.
    const QStringList setup{"00.00.00.000;SOUR:VOLTAC,230;;;set", "00.00.00.100;OUTP,1;;;on"};
    writeTest(setup + QStringList{"00.00.00.100;MEAS:VOLT?;225;235;Output voltage"});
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
    // Ten line ends: seven before the results and one for each of the three rows.
    EXPECT_EQ(bytes.count("\r\n"), 7 + 3);

    // The same output against other limits: about 230 V is below 240, so only row 3 is marked.
    writeTest(setup + QStringList{"00.00.00.100;MEAS:VOLT?;240;250;Output voltage"});
    EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains("FAILED: 3 result rows, 1 marked Error!")) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("  3 Output voltage .* Error!\\n")))
        << out.toStdString();
    // The passed run's report is kept; this one goes beside it.
    report.close();
    // Opened anew after the second run and compared with the bytes read before it, so a replaced
    // or extended report would show.
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), bytes);
    EXPECT_TRUE(out.contains("; report " + dir.filePath("out_1.rpt") + "\n")) << out.toStdString();
    QFile second(dir.filePath("out_1.rpt"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(second.readAll().contains(";Error!\r\n"));
}

// Each row names one reason to refuse a run and a piece of the message it must give. They share
// one simulator, whose counters at the end show that none of the refusals came after a first
// query.
TEST_F(HeadlessRunAgainstSimulator, RefusedBeforeTheSourceHearsAByte) {
    const QByteArray header = "Test-File:\r\nReporter:;CI\r\nUnit:;U\r\nSerial #:;1\r\n\r\n";
    const QString report = dir.filePath("old.rpt");
    writeFile(report, "Test-Report:\r\nReporter:;CI\r\n");
    const QString fifo = dir.filePath("fifo.rpt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString junit = dir.filePath("run.xml");
    // Rows about the report or JUnit name use the valid test written below, so that name is their
    // only fault. The oversized file holds the permitted number of bytes plus the header and is
    // therefore over the limit. A name of 300 characters exceeds the 255 bytes usual for one name
    // on Linux file systems; without a report name, the unit's name makes the default one that
    // long.
    const struct {
        const char* name;
        QString testFile;
        QByteArray bytes; // written to testFile unless empty and testFile is the report
        QString reportFile;
        QString junitFile;
        const char* reason;
    } cases[] = {
        {"empty file", dir.filePath("empty.tst"), "", options.reportFile, {}, "empty"},
        {"junk",
         dir.filePath("junk.tst"),
         "MZ\x90\x00 binary junk\r\n",
         options.reportFile,
         {},
         "not a test file"},
        {"report as test", report, {}, options.reportFile, {}, "report"},
        {"report named .tst",
         dir.filePath("report.tst"),
         "Test-Report:\r\n",
         options.reportFile,
         {},
         "report"},
        {"only END",
         dir.filePath("end.tst"),
         header + " 1;00.00.00.000;END;0;0;0;;;;1\r\n",
         options.reportFile,
         {},
         "no step"},
        {"cut inside step 2",
         dir.filePath("cut.tst"),
         header + " 1;00.00.00.000;OUTP,1;0;0;0;;;on;0\r\n 2;00.00.00.500;MEAS:VO",
         options.reportFile,
         {},
         "line 7 (step 2) is not a step line"},
        {"cut after step 1",
         dir.filePath("cut1.tst"),
         header + " 1;00.00.00.000;OUTP,1;0;0;0;;;on;0\r\n",
         options.reportFile,
         {},
         "ends at line 6 without a step \"END\""},
        {"binary after the first line",
         dir.filePath("binary.tst"),
         "Test-File:\r\n\r\n\r\n\r\n\r\n\x01\xff\x80\x1b[2J\r\n",
         options.reportFile,
         {},
         "line 6 (step 1) is not a step line"},
        {"far too large",
         dir.filePath("large.tst"),
         header + QByteArray(MAX_TEST_FILE_BYTES, ';') + "\r\n",
         options.reportFile,
         {},
         "larger than"},
        {"report folder missing",
         options.testFile,
         {},
         dir.filePath("no/such/dir/out.rpt"),
         {},
         "cannot be written"},
        {"report folder is a file",
         options.testFile,
         {},
         report + "/out.rpt",
         {},
         "cannot be written"},
        {"report is a FIFO", options.testFile, {}, fifo, {}, "not a regular file"},
        {"report is the test",
         options.testFile,
         {},
         options.testFile,
         {},
         "would replace the test file"},
        {"report is the history",
         options.testFile,
         {},
         historyFileName(),
         {},
         "would replace the run history"},
        {"report is the JUnit file",
         options.testFile,
         {},
         junit,
         junit,
         "would replace the JUnit report"},
        {"JUnit file is the test",
         options.testFile,
         {},
         options.reportFile,
         options.testFile,
         "The JUnit report"},
        {"report name too long for the folder",
         options.testFile,
         {},
         dir.filePath(QString(300, 'u') + ".rpt"),
         {},
         "File name too long"},
        {"unit name too long for the default name",
         dir.filePath("long.tst"),
         "Test-File:\r\nReporter:;CI\r\nUnit:;" + QByteArray(300, 'u') +
             "\r\nSerial #:;1\r\n\r\n 1;00.00.00.000;OUTP,1;0;0;0;;;;1\r\n"
             " 2;00.00.00.000;END;0;0;0;;;;1\r\n",
         {},
         {},
         "File name too long"},
    };
    writeTest({"00.00.00.000;MEAS:VOLT?;0;300;volt"});
    for (const auto& testCase : cases) {
        // The old report and the shared valid test must keep their content; the other rows write
        // their own file.
        if (testCase.testFile != report && testCase.testFile != options.testFile)
            writeFile(testCase.testFile, testCase.bytes);
        // A copy for each row, so its file names do not carry over to the next.
        HeadlessOptions caseOptions = options;
        caseOptions.testFile = testCase.testFile;
        caseOptions.reportFile = testCase.reportFile;
        caseOptions.junitFile = testCase.junitFile;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // Otherwise the message of the row before could satisfy the check below.
        err.clear();
        EXPECT_EQ(runTestHeadless(caseOptions, outStream, errStream), HEADLESS_NOT_RUN)
            << testCase.name;
        EXPECT_TRUE(err.contains(testCase.reason)) << testCase.name << ": " << err.toStdString();
    }
    // A settings "file" that cannot be read (a folder of that name; root
    // reads any file whatever its rights).
    QFile::remove(options.settingsFile);
    // A folder cannot be read as a file, so the read fails for any user.
    ASSERT_TRUE(QDir().mkdir(options.settingsFile));
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("Settings file")) << err.toStdString();
    // Even the identification query would have raised a counter.
    EXPECT_EQ(sim->command("stats"), "ok answers=0 unknown=0 rejected=0 meter-unknown=0")
        << "the source received nothing";
}

TEST_F(HeadlessRunAgainstSimulator, UnansweredAndHiddenFailuresFailTheVerdict) {
    options.junitFile = dir.filePath("junit.xml");
    writeTest({"00.00.00.000;MEAS:VOLT?;0;300;volt", "00.00.00.200;SOUR:VOLTAC,1;;;set"});
    // Drops every second answer: the first is the identification, the second is that of step 1.
    ASSERT_EQ(sim->command("drop 2"), "ok") << "the identification answered, the query not";
    EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
    // The row says "no answer" rather than a number; a 0 would have been within the limits 0 to
    // 300 and passed.
    EXPECT_TRUE(
        out.contains(QRegularExpression("  1 volt +0\\.000 +no answer +300\\.000 +Error!\\n")))
        << out.toStdString();
    EXPECT_TRUE(reportBytes().contains(" 1;volt;0.000;no answer;300.000;Error!\r\n"));
    QFile junit(options.junitFile);
    ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
    const QByteArray xml = junit.readAll();
    // One test for each of the two result rows, the unanswered one failed.
    EXPECT_TRUE(xml.contains("tests=\"2\" failures=\"1\"")) << xml.constData();

    ASSERT_EQ(sim->command("clear"), "ok");
    // Show 0 gives step 1 no row of its own, and its reading fails the lower limit of 100. The
    // failure must still decide the verdict.
    writeTest({"00.00.00.000;MEAS:VOLT?;100;300;volt;0", "00.00.00.000;SOUR:VOLTAC,1;;;set"});
    EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains("Hidden failure: step 1 volt")) << out.toStdString();
    // The next step's row carries the mark of the answer before it, as in the window.
    EXPECT_TRUE(out.contains("FAILED: 1 result rows, 2 marked Error! (1 hidden)"))
        << out.toStdString();
}

TEST_F(HeadlessRunAgainstSimulator, HangUpAtStepThreeStopsWithThePartialReport) {
    // The first two steps take no time of their own and step 3 lasts 3 s, so a hang-up after 0.6 s
    // falls into step 3.
    writeTest({"00.00.00.000;SOUR:VOLTAC,1;;;one", "00.00.00.000;SOUR:VOLTAC,2;;;two",
               "00.00.03.000;SOUR:VOLTAC,3;;;three", "00.00.00.000;MEAS:VOLT?;0;300;volt"});
    // The safe state waits this long for the link to come back.
    options.connectTimeoutS = 1;
    // Fires from the event loop that runs inside run(), so it has to be armed before that call.
    QTimer::singleShot(600, [this] { sim->command("hangup"); });
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << out.toStdString();
    EXPECT_TRUE(err.contains(QRegularExpression("connection lost at step 3: .*hung up")))
        << err.toStdString();
    const QByteArray report = reportBytes();
    // Step 3 has its ordinary row, because its command went out before the link was lost during
    // its wait.
    EXPECT_TRUE(report.contains(" 3;three;;;;\r\n")) << report.constData();
    // The link never came back: the safe state could not go, and the last
    // row says so.
    EXPECT_TRUE(report.contains(";Run stopped here;;the source's port COM2 hung up;;Error!\r\n"))
        << report.constData();
    EXPECT_TRUE(QString::fromLatin1(report).contains(QRegularExpression(
        " 3;Safe state;;not sent: the link did not come back within 1 s [^;]*;;Error!\r\n$")))
        << report.constData();
    // Step 4 was not reached, so its comment must not appear.
    EXPECT_FALSE(report.contains("volt"));
}

// Every run is on record with its test file, source and report; a run
// cut short too; and a history that cannot be written changes nothing but
// a loud line.
TEST_F(HeadlessRunAgainstSimulator, EveryRunIsOnRecord) {
    writeTest({"00.00.00.000;SOUR:VOLTAC,230;;;set", "00.00.00.100;MEAS:VOLT?;0;300;volt"});
    ASSERT_EQ(run(), HEADLESS_PASSED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains("History: run 1 in " + historyFileName())) << out.toStdString();
    writeTest({"00.00.00.000;SOUR:VOLTAC,1;;;one", "00.00.30.000;SOUR:VOLTAC,2;;;long"});
    // Step 2 lasts 30 s, so the limit of 1 s cuts the run short there.
    options.maxTimeS = 1;
    ASSERT_EQ(run(), HEADLESS_NOT_RUN) << out.toStdString();
    {
        // Opened for reading only, and closed at the end of the block before the history is moved
        // to another place below.
        RunHistory history(historyFileName(), RunHistory::Access::ReadOnly);
        const QList<RunRecord> runs = history.runsOf("0000000042");
        ASSERT_EQ(runs.size(), 2);
        // The newest run comes first, so the passed one, made first, is at index 1.
        const RunRecord& passed = runs[1];
        EXPECT_EQ(passed.start.reporter, "CI");
        EXPECT_EQ(passed.start.unit, "TEZ-1500");
        EXPECT_EQ(passed.start.testFile, options.testFile);
        // The text is that of the second run, since run() empties it; both runs spoke to the same
        // simulator and so got the same identification.
        EXPECT_TRUE(out.contains("Connected: " + passed.start.identification + "\n"))
            << passed.start.identification.toStdString();
        EXPECT_EQ(passed.start.programVersion, QCoreApplication::applicationVersion());
        EXPECT_EQ(verdictText(passed), "PASSED");
        EXPECT_EQ(passed.end.exitCode, HEADLESS_PASSED);
        EXPECT_EQ(passed.end.reportPath, options.reportFile);
        EXPECT_EQ(history.rows(passed.id).size(), 2);
        EXPECT_EQ(history.rows(passed.id).value(1).comment, "volt");
        const RunRecord& stopped = runs[0];
        EXPECT_EQ(verdictText(stopped), "ABORTED (time limit of 1 s reached)");
        EXPECT_EQ(stopped.end.exitCode, HEADLESS_NOT_RUN);
        QFile test(options.testFile);
        ASSERT_TRUE(test.open(QIODevice::ReadOnly));
        // The file on disk is the one written for the second run, so its hash can only belong to
        // the stopped one.
        EXPECT_EQ(stopped.start.testFileSha256, sha256Hex(test.readAll()));
        EXPECT_EQ(stopped.end.reportSha256, sha256Hex(reportBytes()));
        const auto rows = history.rows(stopped.id);
        // Must stop the test on failure, because the row before the last is read by index next.
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[rows.size() - 2].comment, "Run stopped here");
        EXPECT_EQ(rows.last().comment, "Safe state");
    }

    // A folder where the file should be: refused even for root.
    const QString blocked = dir.filePath("blocked");
    // Set before historyFileName() is asked again, so the name now lies under the new folder. The
    // next line makes a folder of exactly that name.
    setenv("XDG_DATA_HOME", blocked.toLocal8Bit().constData(), 1);
    ASSERT_TRUE(QDir().mkpath(historyFileName()));
    QFile::remove(options.reportFile);
    // Lifts the limit of 1 s set above, so only the history can go wrong in this run.
    options.maxTimeS = 0;
    writeTest({"00.00.00.000;SOUR:VOLTAC,230;;;set"});
    // The lost record does not change the exit code; it is reported on both outputs, and the
    // report is still written.
    EXPECT_EQ(run(), HEADLESS_PASSED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(err.contains("HISTORY NOT UPDATED: History \"" + historyFileName()))
        << err.toStdString();
    EXPECT_TRUE(out.contains("PASSED: 1 result rows") && out.contains("HISTORY NOT UPDATED"))
        << out.toStdString();
    EXPECT_TRUE(reportBytes().contains(";set;"));
}

TEST_F(HeadlessRunAgainstSimulator, TimeLimitWritesTheReportSoFar) {
    // Step 1 takes no time of its own and step 2 lasts 30 s, so the limit of 1 s is reached in
    // step 2.
    writeTest({"00.00.00.000;SOUR:VOLTAC,1;;;one", "00.00.30.000;SOUR:VOLTAC,2;;;long"});
    options.maxTimeS = 1;
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << out.toStdString();
    EXPECT_TRUE(err.contains("time limit of 1 s reached at step 2")) << err.toStdString();
    // These are the last two rows. The stop carries the mark, while the safe state does not,
    // because with the link still up its command could be sent.
    EXPECT_TRUE(reportBytes().endsWith(" 2;Run stopped here;;time limit of 1 s reached;;Error!\r\n"
                                       " 2;Safe state;;sent: OUTP,0;;\r\n"))
        << reportBytes().constData();
}

// The meter keywords read the meter on COM3 in its own format, and UACTIME
// waits from "@STARTTIME" as long as Value 1 says, refusing what cannot be.
TEST_F(HeadlessRunAgainstSimulator, MeterKeywordsAndUacTimeAsTheLanguageSays) {
    // The order matters: both voltages are set before the output goes on, and "EXTMEAS?" expects
    // the AC value only after "EXTVAC" has changed the mode, as the step before it read DC.
    writeTest({"00.00.00.000;SOUR:VOLTAC,230;;;ac", "00.00.00.000;SOUR:VOLTDC,12;;;dc",
               "00.00.00.100;OUTP,1;;;on", "00.00.00.000;EXTMVDC?;11;13;meter dc",
               "00.00.00.000;EXTVAC;;;ac mode", "00.00.00.000;EXTMEAS?;225;235;meter read",
               "00.00.00.000;EXTMVAC?;225;235;meter ac"});
    ASSERT_EQ(run(), HEADLESS_PASSED) << err.toStdString() << out.toStdString();
    for (const char* step :
         {"meter dc +11\\.000 +1[12]\\.\\d\\d\\d ", "meter read +225\\.000 +2[23]\\d\\.\\d\\d\\d ",
          "meter ac +225\\.000 +2[23]\\d\\.\\d\\d\\d "})
        EXPECT_TRUE(out.contains(QRegularExpression(step))) << step << "\n" << out.toStdString();

    // Writes the file directly because writeTest() fixes Value 1 at 0, and that is the cell
    // UACTIME takes its milliseconds from. With started false, an ordinary command stands in place
    // of "@STARTTIME".
    const auto writeWait = [this](const char* ms, bool started = true) {
        writeFile(
            options.testFile,
            QByteArray("Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;1\r\n\r\n") +
                (started ? " 1;00.00.00.000;@STARTTIME;0;0;0;;;;1\r\n"
                         : " 1;00.00.00.000;SOUR:VOLTAC,1;0;0;0;;;;1\r\n") +
                " 2;00.00.00.000;UACTIME;" + ms +
                ";0;0;;;wait;1\r\n"
                " 3;00.00.00.000;END;0;0;0;;;;1\r\n");
    };
    writeWait("300");
    EXPECT_EQ(run(), HEADLESS_PASSED) << err.toStdString() << out.toStdString();
    // The row shows the time that passed in milliseconds: at least the 300 asked for and below
    // 400.
    EXPECT_TRUE(QString::fromLatin1(reportBytes())
                    .contains(QRegularExpression(" 2;wait;;3\\d\\d\\.\\d\\d\\d;;\r\n")))
        << reportBytes().constData();

    // 24 hours are 86400000 ms, so this is the first value beyond. It ends as not run, not as a
    // failed test.
    writeWait("86400001");
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << out.toStdString();
    EXPECT_TRUE(err.contains("'86400001' ms is beyond 24 hours")) << err.toStdString();

    // Without a start time the run goes through to its end, but the step is marked and the verdict
    // is failed.
    writeWait("300", false);
    EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
    EXPECT_TRUE(reportBytes().contains(";wait;;UACTIME before any @STARTTIME;;Error!\r\n"))
        << reportBytes().constData();

    // The time limit also has to take effect inside a UACTIME wait, here 1 s into 30 s.
    writeWait("30000");
    options.maxTimeS = 1;
    EXPECT_EQ(run(), HEADLESS_NOT_RUN) << out.toStdString();
    EXPECT_TRUE(err.contains("time limit of 1 s reached at step 2")) << err.toStdString();
}

// A source whose answers come after their query's time-out, or twice with
// every second query unanswered: no late line reaches a result, and the run
// cannot pass. The fault starts once the run is connected, during step 1.
TEST_F(HeadlessRunAgainstSimulator, LateAndDoubledAnswersNeverPass) {
    const struct {
        const char* fault;
        QStringList steps;
        const char* result; // a result row's pattern
    } cases[] = {
        // The query times out with its step, after one tick; its answer
        // comes 0.3 s later, while step 3 runs.
        {"delay 400",
         {"00.00.00.300;SOUR:VOLTAC,1;;;set", "00.00.00.000;MEAS:VOLT?;0;300;volt",
          "00.00.00.600;SOUR:VOLTAC,2;;;set"},
         "  2 volt +0\\.000 +no answer +300\\.000 +Error!\\n"},
        {"answer-twice on",
         {"00.00.00.300;SOUR:VOLTAC,1;;;set", "00.00.00.000;MEAS:VOLT?;0;300;volt",
          "00.00.00.300;SOUR:VOLTAC,2;;;set"},
         "  2 stray line at [0-9:.]+ +late answer discarded: '0\\.000V' +Error!\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        writeTest(c.steps);
        // Looks every 5 ms whether the run has connected, so the fault does not touch the
        // identification. Step 1 lasts 0.3 s, which leaves time to set it before the query of step
        // 2.
        QTimer faultOnceConnected;
        QObject::connect(&faultOnceConnected, &QTimer::timeout, [&] {
            if (!out.contains("Connected: "))
                return;
            // Stopped first, so the fault is set once.
            faultOnceConnected.stop();
            EXPECT_EQ(sim->command(c.fault), "ok");
        });
        faultOnceConnected.start(5);
        EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
        EXPECT_TRUE(out.contains(QRegularExpression(c.result))) << out.toStdString();
        EXPECT_TRUE(out.contains("Stray line, not used: ")) << out.toStdString();
        EXPECT_FALSE(out.contains("PASSED")) << out.toStdString();
        // The simulator lives on through the loop; its faults are switched off before the next run
        // connects.
        ASSERT_EQ(sim->command("clear"), "ok");
        ASSERT_EQ(sim->command("answer-twice off"), "ok");
    }
}

// What only the serial link shows: after a step's query timed out, the line
// must stay quiet for that time-out, so the next, shorter query step cannot
// ask within its step. Its query is not asked at all (it once went later,
// in another step, and every line after it waited behind it, the run's last
// setpoints lost with the runner's end), and each command still reaches
// the source, in its order.
TEST_F(HeadlessRun, AQueryTheLineCannotTakeInItsStepIsNotAskedAndNoCommandIsLost) {
    // Uses the plain fixture because this simulator needs its own start options. With answers 1 s
    // late, step 2 asks at about 0.3 s and gives up at 0.9 s; the line must then stay quiet until
    // 1.5 s, but step 3 ends at 1.2 s. The answer comes at about 1.3 s, normally in step 4. The
    // connection still succeeds, as its time-out is 3 s.
    const QString log = dir.filePath("sim.log");
    SimProcessOptions simOptions;
    simOptions.extraArgs = {"--delay", "1000", "--log", log.toStdString()};
    SimProcess sim(simOptions);
    ASSERT_TRUE(isStarted(sim));
    setenv("TEZ_PORT_DIR", sim.portDir().c_str(), 1);
    writeSettings(2, 0);
    writeTest({"00.00.00.300;SOUR:VOLTAC,1;;;;0", "00.00.00.600;MEAS:VOLT?;0;300;a",
               "00.00.00.300;MEAS:VOLT?;0;300;b", "00.00.00.300;SOUR:VOLTAC,2;;;;0",
               "00.00.00.300;SOUR:VOLTAC,3;;;;0"});
    EXPECT_EQ(run(), HEADLESS_FAILED) << err.toStdString() << out.toStdString();
    for (const char* row :
         {"  2 a +0\\.000 +no answer +300\\.000 +Error!\\n",
          "  3 b +0\\.000 +not asked +300\\.000 +Error!\\n",
          // Step 2's answer, in a later step.
          "  [45] stray line at [0-9:.]+ +late answer discarded: '0\\.000V' +Error!\\n"})
        EXPECT_TRUE(out.contains(QRegularExpression(row))) << row << "\n" << out.toStdString();

    // Every line the runner wrote is in the log once a mark written after
    // them is.
    {
        // Written straight to the simulator's port after the run has ended, so it follows whatever
        // the runner sent. Unbuffered, it goes out at once.
        QFile port(QString::fromStdString(sim.sourcePath()));
        ASSERT_TRUE(port.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        port.write("MARK\n");
    }
    QStringList received;
    // The log is read from its beginning in each round, so the list has to be emptied each time or
    // lines would appear twice.
    ASSERT_TRUE(tezWaitUntil([&] {
        QFile file(log);
        received.clear();
        // The marker " source < " is 10 characters long; what follows it is the line received.
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (const qsizetype at = line.indexOf(" source < "); at >= 0)
                    received << QString::fromLatin1(line.mid(at + 10));
        return received.contains("MARK");
    }));
    // The query appears once, for step 2 only, and the commands of steps 4 and 5 follow in order.
    EXPECT_EQ(received.join(", ").toStdString(),
              "*IDN?, SOUR:VOLTAC,1, MEAS:VOLT?, SOUR:VOLTAC,2, SOUR:VOLTAC,3, MARK");
}

TEST_F(HeadlessRunAgainstSimulator, SigtermWritesTheReportAndExitsTwo) {
    const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    ASSERT_TRUE(isBuilt(program));
    writeTest({"00.00.00.000;SOUR:VOLTAC,1;;;one", "00.00.30.000;SOUR:VOLTAC,2;;;long"});
    QProcess process;
    // The command line below names no settings file, so the program has to find it in its working
    // directory.
    process.setWorkingDirectory(dir.path()); // TEZCON.cfg
    process.start(program, {"--run-test", options.testFile, "--report", options.reportFile});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray stdoutBytes;
    // Waits at most 100 times 0.1 s, that is about 10 s, for the connection.
    for (int wait = 0; wait < 100 && !stdoutBytes.contains("Connected"); ++wait) {
        process.waitForReadyRead(100);
        stdoutBytes += process.readAllStandardOutput();
    }
    // Gives the run time to get into step 2, which lasts 30 s; the signal must arrive there for
    // the message to name that step.
    QThread::msleep(300);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    // A process killed by the signal would count as crashed; a normal exit shows that the program
    // handled it and ended by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(process.readAllStandardError().contains("stopped by SIGTERM at step 2"));
    // run() was not called here, so no summary names a report and reportBytes() reads the one
    // asked for.
    EXPECT_TRUE(reportBytes().contains(";Run stopped here;;stopped by SIGTERM;;Error!\r\n"))
        << reportBytes().constData();
}

TEST_F(HeadlessRunAgainstSimulator, GpibInstrumentOnASerialChannel) {
    const QString library = QStringLiteral(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    ASSERT_TRUE(isBuilt(library));
    setenv("TEZ_GPIB_LIBRARY", library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_METER_ADDRESS", "12", 1);
    // Show 2: the meter's own answer in the report. Unread, the step would
    // have no answer.
    writeTest({"00.00.00.000;@GPIB12 READ?;-1;1000;meter;2"});
    EXPECT_EQ(run(), HEADLESS_PASSED) << err.toStdString() << out.toStdString();
    // The pattern allows a quote before the number, for a raw answer that is written to the report
    // in quotes.
    EXPECT_TRUE(QString::fromLatin1(reportBytes())
                    .contains(QRegularExpression(" 1;meter;-1\\.000;\"?[+-]\\d\\.\\d+E[+-]\\d+")))
        << reportBytes().constData();
    unsetenv("TEZ_SIM_METER_ADDRESS");

    // The same test file again, now with a library that cannot be loaded: the step cannot be
    // carried out, so the run is refused.
    setenv("TEZ_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("needs GPIB")) << err.toStdString();
}

TEST_F(HeadlessRunAgainstSimulator, SourceThatDoesNotAnswer) {
    writeTest({"00.00.00.000;VOLT 1;;;"});
    // Only the start of the reply is compared, as it may hold more than "ok".
    ASSERT_EQ(sim->command("drop 1").rfind("ok", 0), 0u) << "every answer dropped";
    // Shortens the wait and is the number the message has to name.
    options.connectTimeoutS = 1;
    EXPECT_EQ(run(), HEADLESS_NOT_RUN);
    EXPECT_TRUE(err.contains("did not answer within 1 s")) << err.toStdString();
}

} // namespace
