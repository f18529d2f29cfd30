// Recording and trend in the main window, and the recording without a
// window against tez-sim.
#include "mainwindow_fixture.h"

#include "csvrecorder.h"
#include "headlessrecord.h"
#include "headlessrun.h"
#include "manualclock.h"
#include "recordingcontrol.h"
#include "simprocess.h"
#include "trendwindow.h"

#include "trendplot.h"

#include <QAction>
#include <QCommandLineParser>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\n')) << "the last row is whole";
    EXPECT_FALSE(bytes.contains('\r'));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    return lines;
}

// The events of a file: the last cells that are not empty, unquoted (every
// event text has a blank, so it is quoted).
QList<QByteArray> eventsIn(const QList<QByteArray>& lines) {
    QList<QByteArray> events;
    for (const QByteArray& line : lines.mid(1)) {
        if (line.endsWith(','))
            continue;
        const qsizetype quote = line.lastIndexOf(",\"");
        events << (line.endsWith('"') && quote > 0 ? line.mid(quote + 2).chopped(1)
                                                   : line.mid(line.lastIndexOf(',') + 1));
    }
    return events;
}

// The main window's recording on a fake link and a clock the test moves,
// connected (the ticks are the test's).
class RecordInWindow : public MainWindowTest {
protected:
    MainWindow& create() {
        MainWindow& f = createOnFake();
        button("connectButton")->click();
        return f;
    }
    // One cycle's answers, 20 ms after the last cycle, so the trend's points
    // have times of their own.
    void feedOnePhaseCycle(double volts) {
        clock.advanceMs(20);
        const std::pair<int, QString> answers[] = {
            {1, "0"},      {2, "1"},      {4, QString::number(volts, 'f', 1) + "V"},
            {5, "1.150A"}, {6, "264.5W"}, {7, "264.5VA"},
            {8, "1.626A"}, {9, "1.000"},  {10, "1.41"},
            {11, "0.000W"}};
        for (const auto& [slot, text] : answers)
            answer(slot, text + "\r\n");
    }
};

TEST_F(RecordInWindow, RecordWritesEachCycleTheWindowReadsAndTheTrendShowsIt) {
    MainWindow& f = create();
    RecordingControl& r = *f.recording;
    EXPECT_EQ(f.findChild<QPushButton*>("recordButton"), r.recordButton);
    answer(31, "Korvan Zedededuro GmbH,TEZ 1500/PS,../42,3.08");
    const QString name = r.defaultFileName(QDateTime(QDate(2026, 12, 15), QTime(9, 8, 7)));
    EXPECT_TRUE(name.endsWith("/tez-TEZ_1500_PS-42-20261215-090807.csv")) << name.toStdString();

    const QString path = workDir.filePath("run.csv");
    const QDateTime start = clock.nowUtc();
    ASSERT_TRUE(r.startRecording(path));
    EXPECT_TRUE(r.recordButton->isChecked());
    feedOnePhaseCycle(230.0);
    feedOnePhaseCycle(231.5);
    const QList<QByteArray> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0] + '\n', csvHeader(1));
    EXPECT_TRUE(lines[1].startsWith(csvTimestamp(start.addMSecs(20)).toUtf8() + ",0.020,"))
        << lines[1].data();
    EXPECT_TRUE(lines[2].startsWith(csvTimestamp(start.addMSecs(40)).toUtf8() + ",0.040,"))
        << lines[2].data();
    EXPECT_TRUE(lines[2].contains(",231.5,1.15,264.5,264.5,0,1.626,1,1.41,1,0")) << lines[2].data();
    EXPECT_TRUE(r.recordingLabel->isVisibleTo(&f));
    EXPECT_TRUE(r.recordingLabel->text().startsWith("Recording run.csv: 2 rows, "))
        << r.recordingLabel->text().toStdString();
    ASSERT_EQ(r.trend().size(), 2u);
    EXPECT_EQ(r.trend().at(1).timeMs, start.toMSecsSinceEpoch() + 40);

    // A disconnect breaks the trend's line; the recording goes on. The
    // pause makes the gap wide enough to be seen at every span.
    f.disconnectClicked();
    clock.advanceMs(1300);
    feedOnePhaseCycle(229.0);
    EXPECT_TRUE(r.trend().at(2).gapBefore);
    EXPECT_FALSE(r.trend().at(1).gapBefore);

    r.recordButton->click(); // stops
    EXPECT_FALSE(r.recordButton->isChecked());
    EXPECT_FALSE(r.recordingLabel->isVisibleTo(&f));
    EXPECT_EQ(fileLines(path).size(), 4);

    EXPECT_FALSE(r.startRecording(workDir.filePath("missing/run.csv")));
    EXPECT_TRUE(f.statusBar()->currentMessage().contains("missing/run.csv"));
    EXPECT_FALSE(r.recordButton->isChecked());

    // The trend, from the menu: voltage and current of each phase by default.
    f.findChild<QAction*>("trendAction")->trigger();
    ASSERT_NE(window->trend(), nullptr);
    EXPECT_EQ(
        window->trend()->checkedSeries(),
        (std::vector<int>{trendSeries(Quantity::Voltage, 1), trendSeries(Quantity::Voltage, 2),
                          trendSeries(Quantity::Voltage, 3), trendSeries(Quantity::Current, 1),
                          trendSeries(Quantity::Current, 2), trendSeries(Quantity::Current, 3)}));
    std::size_t drawnPieces = 0;
    for (int s : window->trend()->checkedSeries())
        drawnPieces += window->trend()->plot->lines(s).size();
    EXPECT_EQ(drawnPieces, 4); // U1 and I1 before the gap and after; phases 2 and 3 are empty
    EXPECT_TRUE(window->trend()->readoutAt(r.trend().at(1).timeMs).contains("U1 231.5 V"))
        << window->trend()->readoutAt(r.trend().at(1).timeMs).toStdString();

    const QString exported = workDir.filePath("shown.csv");
    ASSERT_TRUE(window->trend()->exportCsv(exported));
    const QList<QByteArray> shownLines = fileLines(exported);
    ASSERT_EQ(shownLines.size(), 4);
    EXPECT_EQ(shownLines[0], "time,elapsed_s,U1_V,U2_V,U3_V,I1_A,I2_A,I3_A");
    EXPECT_TRUE(shownLines[1].endsWith(",230,,,1.15,,")) << shownLines[1].data();
    ASSERT_TRUE(window->trend()->savePng(workDir.filePath("trend.png")));
    EXPECT_TRUE(QImage(workDir.filePath("trend.png")).width() > 100);
}

TEST_F(RecordInWindow, TheChosenIntervalThinsTheRowsAndEventsAreAlwaysWritten) {
    MainWindow& f = create();
    RecordingControl& r = *f.recording;
    auto readBack = [&](int slot, const QString& text) { answer(slot, text + "\r\n"); };
    readBack(34, "230.0V"); // seen before the recording starts
    const QString path = workDir.filePath("thin.csv");
    ASSERT_TRUE(r.startRecording(path, 10));
    for (int cycle = 0; cycle < 6; ++cycle) { // one each 4 s: rows at 4 and 16 s
        clock.advanceMs(3980);
        feedOnePhaseCycle(230.0);
        if (cycle == 1)
            readBack(34, "240.0V");
        if (cycle == 3) {
            fakes.source->hangUp();
            fakes.source->hangUp(); // one loss, one event
        }
    }
    readBack(41, "0");
    const QList<QByteArray> lines = fileLines(path);
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.count(','), csvHeader(1).count(',')) << line.data();
    EXPECT_EQ(r.recorder().rows(), 2);
    EXPECT_TRUE(r.recordingLabel->text().endsWith(", every 10 s"))
        << r.recordingLabel->text().toStdString();
    EXPECT_EQ(lines.size(), 1 + 2 + 4);
    EXPECT_EQ(eventsIn(lines),
              (QList<QByteArray>{"UAC 230.0V -> 240.0V", "link lost", "link back", "output off"}));
}

TEST_F(RecordInWindow, AnEmptyTrendShowsTheLastMinuteUpToNow) {
    MainWindow& f = create();
    f.findChild<QAction*>("trendAction")->trigger();
    ASSERT_NE(window->trend(), nullptr);
    const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
    EXPECT_EQ(window->trend()->shownEndMs(), now);
    EXPECT_EQ(window->trend()->shownStartMs(), now - TrendWindow::SPANS_MS[0]);
}

// The source with the output on at 230 V into its 200 ohm load.
void switchOutputOn(const SimProcess& sim) {
    const int fd = ::open(sim.sourcePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const char commands[] = "SOUR:VOLTAC,230\r\nOUTP,1\r\n";
    ASSERT_EQ(::write(fd, commands, sizeof commands - 1),
              static_cast<ssize_t>(sizeof commands - 1));
    ::usleep(300000);
    ::close(fd);
}

class RecordWithoutWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SimProcessOptions o;
        o.model = "1p";
        o.meterCom = 0;
        o.portDir = portDir.path().toStdString();
        sim = std::make_unique<SimProcess>(o);
        ASSERT_TRUE(sim->running()) << sim->error();
        writeSettings(2, 0);
        switchOutputOn(*sim);
        options.file = workDir.filePath("burnin.csv");
        options.connectTimeoutS = 5;
    }
    void TearDown() override {
        sim.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<SimProcess> sim;
    RecordOptions options;
};

TEST_F(RecordWithoutWindow, ThreeSecondsGiveAHeaderAndARowPerCycle) {
    options.durationS = 3;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    ASSERT_EQ(recordHeadless(options, outStream, errStream), RECORD_DONE) << err.toStdString();
    const QList<QByteArray> lines = fileLines(options.file);
    // 0.9 s of identification and parameters, then a cycle each 0.78 s.
    ASSERT_GE(lines.size(), 3) << out.toStdString();
    EXPECT_LE(lines.size(), 5);
    EXPECT_EQ(lines[0] + '\n', csvHeader(1));
    double previous = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 13) << lines[i].data();
        const double elapsed = cells[1].toDouble();
        if (previous >= 0) {
            EXPECT_NEAR(elapsed - previous, 0.78, 0.15) << "one row per cycle";
        }
        previous = elapsed;
        EXPECT_NEAR(cells[2].toDouble(), 230.0, 2.0) << "U1_V";
        EXPECT_NEAR(cells[3].toDouble(), 1.15, 0.02) << "I1_A";
        EXPECT_NEAR(cells[4].toDouble(), 264.5, 3.0) << "P1_W";
        EXPECT_EQ(cells[10], "1") << "output on";
    }
    EXPECT_TRUE(out.contains(QString::number(lines.size() - 1) + " rows recorded"))
        << out.toStdString();
}

// tez-control --record as a process, the source at the fixture's port.
class RecordProcess : public RecordWithoutWindow {
protected:
    void start(const QStringList& extra, const QStringList& environmentExtra = {}) {
        const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
        ASSERT_TRUE(QFile::exists(program)) << "tez-control is not built";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        for (const QString& setting : environmentExtra)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        environment.insert("TEZ_PORT_DIR", portDir.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workDir.path());
        process.start(program,
                      QStringList{"--record", options.file, "--connect-timeout", "5"} + extra);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Unplugs the source: the pty closes and its link goes, as an adapter's
    // /dev/serial/by-id entry does (left in place, the freed pty number
    // could lead to another test's simulator at once).
    void unplug() {
        sim->command("hangup");
        QFile::remove(portDir.path() + "/COM2");
    }
    bool rowsAtLeast(qsizetype count, int timeoutMs = 15000) {
        return tezWaitUntil([&] { return fileLines(options.file).size() >= count; }, timeoutMs);
    }
    // Exit code, after a SIGTERM when Terminate.
    int finish(bool terminate) {
        // terminate() is SIGTERM, sent only while the child runs: a pid read
        // after it ended could be 0 (the whole process group) or stale.
        if (terminate && process.state() == QProcess::Running)
            process.terminate();
        EXPECT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        err = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }
    QProcess process;
    QString err;
};

TEST_F(RecordProcess, RidesThroughALostLinkWithEventsAndEndsCleanlyOnSigterm) {
    start({});
    ASSERT_TRUE(rowsAtLeast(3));
    // Changes made at the source: the output shows in the next cycle, the
    // setpoint in the parameter read-back that follows the link's return.
    {
        const int fd = ::open(sim->sourcePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        const char commands[] = "SOUR:VOLTAC,240\r\nOUTP,0\r\n";
        ASSERT_EQ(::write(fd, commands, sizeof commands - 1),
                  static_cast<ssize_t>(sizeof commands - 1));
        ::close(fd);
    }
    ASSERT_TRUE(tezWaitUntil([&] { return !eventsIn(fileLines(options.file)).isEmpty(); }, 15000));
    unplug();
    ASSERT_TRUE(tezWaitUntil(
        [&] { return eventsIn(fileLines(options.file)).contains("link lost"); }, 10000));
    const qsizetype beforeBack = fileLines(options.file).size();
    ASSERT_EQ(sim->command("back").rfind("ok", 0), 0u);
    ASSERT_TRUE(rowsAtLeast(beforeBack + 3, 20000)) << "polling again after the link is back";
    EXPECT_EQ(finish(true), RECORD_DONE) << err.toStdString();

    const QList<QByteArray> lines = fileLines(options.file);
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.count(','), 12) << line.data();
    const QList<QByteArray> events = eventsIn(lines);
    EXPECT_EQ(events.mid(0, 4),
              (QList<QByteArray>{"output off", "link lost", "link back", "UAC 230.0V -> 240.0V"}))
        << events.join('|').data();
    // Rows on both sides of the gap.
    auto rowOf = [&lines](const QByteArray& event) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith(",\"" + event + '"'))
                return i;
        return qsizetype(-1);
    };
    const qsizetype lost = rowOf("link lost");
    const qsizetype back = rowOf("link back");
    ASSERT_GT(lost, 0);
    EXPECT_LT(lost, back);
    EXPECT_TRUE(lines.last().endsWith(',')) << "measurements again";
    EXPECT_TRUE(err.contains("waiting for the link")) << err.toStdString();
}

TEST_F(RecordProcess, ALinkNotBackWithinMaxGapEndsWithExit2AndKeepsTheRows) {
    start({"--max-gap", "2"});
    ASSERT_TRUE(rowsAtLeast(3));
    unplug();
    EXPECT_EQ(finish(false), RECORD_FAILED);
    EXPECT_TRUE(err.contains("not back within 2 s")) << err.toStdString();
    const QList<QByteArray> lines = fileLines(options.file);
    EXPECT_GE(lines.size(), 3);
    EXPECT_EQ(eventsIn(lines), QList<QByteArray>{"link lost"});
}

TEST_F(RecordProcess, IntervalWritesOneRowPerPeriodIntoAFreeName) {
    QFile earlier(options.file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier run\n");
    earlier.close();
    const QString numbered = workDir.filePath("burnin_1.csv");
    start({"--interval", "2", "--duration", "7"});
    EXPECT_EQ(finish(false), RECORD_DONE) << err.toStdString();
    EXPECT_EQ(fileLines(options.file), QList<QByteArray>{"earlier run"});
    const QList<QByteArray> lines = fileLines(numbered);
    ASSERT_GE(lines.size(), 3);
    double previous = -10;
    for (const QByteArray& line : lines.mid(1)) {
        const double elapsed = line.split(',').value(1).toDouble();
        EXPECT_GE(elapsed - previous, 2.0) << line.data();
        previous = elapsed;
    }
    EXPECT_LE(lines.size(), 1 + 4);

    // --overwrite: the same name, emptied first.
    start({"--duration", "2", "--overwrite"});
    EXPECT_EQ(finish(false), RECORD_DONE) << err.toStdString();
    EXPECT_EQ(fileLines(options.file).value(0) + '\n', csvHeader(1));
}

TEST_F(RecordProcess, AFullDiskNamesTheReasonAndKeepsTheWholeRowsWritten) {
    // The shim fails the file's writes once it would grow past 900 bytes.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    start({}, {"LD_PRELOAD=" DISK_FULL_SHIM, "TEZ_DISK_FULL_PATH=" + workDir.path(),
               "TEZ_DISK_FULL_AFTER=900",
               "ASAN_OPTIONS=verify_asan_link_order=0" + (asan.isEmpty() ? "" : ":" + asan)});
    EXPECT_EQ(finish(false), RECORD_FAILED);
    EXPECT_TRUE(err.contains("No space left on device")) << err.toStdString();
    const QList<QByteArray> lines = fileLines(options.file);
    ASSERT_GE(lines.size(), 3);
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.count(','), 12) << line.data();
    EXPECT_LE(QFileInfo(options.file).size(), 900);
}

TEST_F(RecordWithoutWindow, AFifoAFolderOrADeviceIsRefusedAtOnce) {
    const QString fifo = workDir.filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(workDir.path()).mkdir("folder.csv");
    for (const QString& target : {fifo, workDir.filePath("folder.csv"), QString("/dev/null")}) {
        options.file = target;
        QString out;
        QString errText;
        QTextStream outStream(&out);
        QTextStream errStream(&errText);
        EXPECT_EQ(recordHeadless(options, outStream, errStream), RECORD_FAILED);
        EXPECT_TRUE(errText.contains("not a regular file")) << errText.toStdString();
        EXPECT_FALSE(out.contains("Connected")) << "refused before connecting";
    }
}

} // namespace

TEST(RecordOptions, ValuesAreRangeChecked) {
    const struct {
        QStringList arguments;
        bool ok;
        int durationS;
    } cases[] = {
        {{"--record", "a.csv"}, true, 0},
        {{"--record", "a.csv", "--duration", "3", "--connect-timeout", "9"}, true, 3},
        {{"--record", "a.csv", "--duration", "99999999999"}, false, 0},
        {{"--record", "a.csv", "--duration", "-1"}, false, 0},
        {{"--record", "a.csv", "--connect-timeout", "2147484"}, false, 0},
        {{"--record", "a.csv", "--connect-timeout", "0"}, false, 0},
        {{"--record", ""}, false, 0},
        {{"--record", "a.csv", "stray"}, false, 0},
        {{"--record", "a.csv", "--interval", "10", "--max-gap", "60", "--overwrite"}, true, 0},
        {{"--record", "a.csv", "--interval", "86401"}, false, 0},
        {{"--record", "a.csv", "--max-gap", "-1"}, false, 0},
    };
    for (const auto& testCase : cases) {
        QCommandLineParser parser;
        addHeadlessRunOptions(parser);
        addRecordOptions(parser);
        ASSERT_TRUE(parser.parse(QStringList{"tez-control"} + testCase.arguments));
        RecordOptions parsed;
        QString error;
        const std::string label = testCase.arguments.join(' ').toStdString();
        ASSERT_EQ(recordOptionsFrom(parser, parsed, error), testCase.ok) << label;
        if (testCase.ok)
            EXPECT_EQ(parsed.durationS, testCase.durationS) << label;
        else
            EXPECT_FALSE(error.isEmpty()) << label;
    }
}
