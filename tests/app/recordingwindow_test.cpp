// Recording and trend in the main window, and the recording without a
// window against tez-sim.
#include "mainwindow_fixture.h"

#include "csvrecorder.h"
#include "headlessrecord.h"
#include "headlessrun.h"
#include "linkstatus.h"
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
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty list, so a test may ask before the recorder has
// created it. Each row ends in a line feed, so the split leaves one empty piece at the end, which
// is taken off. The checks also run while the recorder is still writing, so a row has to appear in
// the file whole.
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
    // The header is skipped. A measurement row ends in a comma, because its event cell is empty.
    for (const QByteArray& line : lines.mid(1)) {
        if (line.endsWith(','))
            continue;
        const qsizetype quote = line.lastIndexOf(",\"");
        // The text starts after the comma and the opening quote, and chopped(1) drops the closing
        // one. Without quotes the event is what follows the last comma.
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
        // The answer of slot 11 stands last, as it completes the cycle. Only the voltage follows
        // the argument; the current and the powers stay those of 230 V into 200 ohm.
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
    // Model and serial number come from the source's answer, so characters that could form a path
    // must not reach the name: the blank and the slash become underscores, and "../42" leaves 42.
    const QString name = r.defaultFileName(QDateTime(QDate(2026, 12, 15), QTime(9, 8, 7)));
    EXPECT_TRUE(name.endsWith("/tez-TEZ_1500_PS-42-20261215-090807.csv")) << name.toStdString();

    const QString path = workDir.filePath("run.csv");
    // The clock stands until the next cycle moves it, so the two rows fall exactly 20 and 40 ms
    // after this time.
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
    // This point is at 40 + 1300 + 20 = 1360 ms. The gap is marked on the first point after the
    // disconnect, not on the last one before it.
    feedOnePhaseCycle(229.0);
    EXPECT_TRUE(r.trend().at(2).gapBefore);
    EXPECT_FALSE(r.trend().at(1).gapBefore);

    r.recordButton->click(); // stops
    EXPECT_FALSE(r.recordButton->isChecked());
    EXPECT_FALSE(r.recordingLabel->isVisibleTo(&f));
    // Header and three rows: a disconnect the user asks for writes no event, unlike the lost link
    // in the next test.
    EXPECT_EQ(fileLines(path).size(), 4);

    // A failed start must leave the button up, or it would show a recording that does not run.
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
    // The export holds the checked series, voltages before currents, with a line for each of the
    // three points. Phases 2 and 3 had no answers, so their cells stay empty.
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
    // The first answer for a setting only gives later ones something to be compared with. Without
    // this one, the 240.0V below would be that first answer and cause no event.
    readBack(34, "230.0V"); // seen before the recording starts
    const QString path = workDir.filePath("thin.csv");
    ASSERT_TRUE(r.startRecording(path, 10));
    // Each pass takes 3.98 s plus the 20 ms of the feed. The cycle at 4 s is written, those at 8
    // and 12 s come less than 10 s after it, the one at 16 s is written, and 20 and 24 s are again
    // too early.
    for (int cycle = 0; cycle < 6; ++cycle) { // one each 4 s: rows at 4 and 16 s
        clock.advanceMs(3980);
        feedOnePhaseCycle(230.0);
        if (cycle == 1)
            readBack(34, "240.0V");
        if (cycle == 3) {
            // The answers of the next cycle bring the "link back" event, so the loss has to fall
            // before the last pass.
            fakes.source->hangUp();
            fakes.source->hangUp(); // one loss, one event
        }
    }
    // The cycles reported the output as on through slot 2, so this read-back counts as a change.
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
    // With no points to set the range, the view ends at the present time of the test's clock and
    // reaches back by the first entry of SPANS_MS.
    EXPECT_EQ(window->trend()->shownEndMs(), now);
    EXPECT_EQ(window->trend()->shownStartMs(), now - TrendWindow::SPANS_MS[0]);
}

// The recording without a window over a controller on a fake link, the
// clock and the ticks the test's: the source on at 230 V into 200 ohm.
class RecordOnFake : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fakes.clock = &clock;
        // Session and controller share the fixture's clock and fake port. With its timers off, the
        // controller moves only when record() ticks it.
        session = std::make_unique<Session>(clock, fakes.factory());
        controller = std::make_unique<SourceController>(*session, model);
        controller->setTimersEnabled(false);
        // The source answers from a table, so a test changes the source by changing an entry
        // there, even in the middle of a recording.
        fakes.source->responder = [this](const QByteArray& query) { return source(query); };
        source.answers["outp:stat?"] = "1";
        options.file = workDir.filePath("burnin.csv");
    }
    // Records until the recording is due, During called after each tick;
    // the port is watched once a second while the link is lost. The exit
    // code.
    int record(const std::function<void()>& during = {}) {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        HeadlessRecorder recording(options, outStream, errStream);
        // The target is settled before the controller is started, so a refused one ends here
        // without polling.
        if (!recording.takeTarget())
            return RECORD_FAILED;
        recording.start(*controller);
        // The upper bound on the ticks keeps a recording that does not become due from hanging the
        // test.
        for (int tick = 1; tick < 100000 && !recording.due(); ++tick) {
            // The order within a pass matters: the clock moves, the controller sends its query,
            // then the fake source answers. The callback therefore sees the file with that answer
            // already worked in.
            clock.advanceMs(AnswerMatcher::TICK_MS);
            controller->tick();
            fakes.source->respond();
            // A one-phase cycle is 13 ticks and lasts 0.78 s, so a tick is 60 ms and 17 of them
            // are 1.02 s.
            if (!controller->polling() && tick % 17 == 0)
                controller->portWatchTick();
            if (during)
                during();
        }
        // This can differ from options.file when that name was taken, so a test that needs the
        // real name reads it here.
        file = recording.file();
        return recording.finish();
    }
    // Unplugged until Back says otherwise: the port is gone, and the watch
    // cannot open it.
    void unplug() {
        // The reason is set before the hang-up, so that an attempt to reopen the port straight
        // after the loss already fails.
        fakes.source->openProblem = "FAKE is gone";
        fakes.source->openWaitingHelps = true;
        fakes.source->hangUp();
    }
    // This only lets the next open succeed. The link comes back when the port watch tries again,
    // up to 17 ticks later.
    void plugBackIn() { fakes.source->openProblem.clear(); }
    // Counts the lines of the file, with the header and the events, so 3 means the header and two
    // more lines.
    qsizetype rows() const { return fileLines(options.file).size(); }

    std::unique_ptr<Session> session;
    SourceModel model;
    std::unique_ptr<SourceController> controller;
    RecordOptions options;
    QString file;
    QString out;
    QString err;
};

// A one-phase source without options (an empty options answer) is recorded
// as one phase, a row each cycle.
TEST_F(RecordOnFake, ThreeSecondsGiveAHeaderAndARowPerCycle) {
    options.durationS = 3;
    ASSERT_EQ(record(), RECORD_DONE) << err.toStdString();
    // Slots 31, 32 and 34 to 45 are 14 ticks of 60 ms, the 0.84 s. Slot 11 completes the first row
    // 0.66 s later and the next one follows 13 ticks after it; a third would come at 3.06 s, after
    // the end.
    const QList<QByteArray> lines = fileLines(options.file);
    // 0.84 s of identification and parameters, then a cycle each 0.78 s:
    // rows at 1.50 and 2.28 s.
    ASSERT_EQ(lines.size(), 1 + 2) << out.toStdString();
    EXPECT_EQ(lines[0] + '\n', csvHeader(1));
    double previous = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split(',');
        ASSERT_EQ(cells.size(), 13) << lines[i].data();
        const double elapsed = cells[1].toDouble();
        // The value is negative only before the first row, which has no earlier row to be compared
        // with.
        if (previous >= 0) {
            EXPECT_NEAR(elapsed - previous, 0.78, 0.001) << "one row per cycle";
        }
        previous = elapsed;
        // The slice takes the eight quantities and the output. The current is 230 V / 200 ohm =
        // 1.15 A, and its peak is 1.414 times that, 1.626 A.
        EXPECT_EQ(cells.mid(2, 9), (QList<QByteArray>{"230", "1.15", "264.5", "264.5", "0", "1.626",
                                                      "1", "1.414", "1"}));
    }
    EXPECT_TRUE(out.contains("2 rows recorded")) << out.toStdString();
}

TEST_F(RecordOnFake, RidesThroughALostLinkWithEventsAndRowsOnBothSides) {
    options.durationS = 30;
    int phase = 0;
    qsizetype beforeBack = 0;
    // The callback runs after each tick and moves through phases. Phase 0 waits for two rows and
    // changes the source, phase 1 waits for the output's event and unplugs, phase 2 plugs back in
    // once the clock has passed 12 s, and phase 3 lets the recording run to its 30 s.
    ASSERT_EQ(record([&] {
                  const qsizetype n = rows();
                  if (phase == 0 && n >= 3) {
                      // Changes at the source: the output shows in the next
                      // cycle, the setpoint in the read-back after the return.
                      source.answers["outp:stat?"] = "0";
                      // The parameters are read after connecting and not in every cycle, so this
                      // change stays unseen until the link is back. That puts its event last,
                      // although both answers change together.
                      source.answers["Sour:voltac?"] = "240.0V";
                      phase = 1;
                  } else if (phase == 1 && eventsIn(fileLines(options.file)).size() == 1) {
                      unplug();
                      phase = 2;
                  } else if (phase == 2 && clock.monotonicMs() > 12000) {
                      // The lines present before the return. The events of the link and of the
                      // setpoint and at least one new row follow, hence the 3 added below.
                      beforeBack = n;
                      plugBackIn();
                      phase = 3;
                  }
              }),
              RECORD_DONE)
        << err.toStdString();
    const QList<QByteArray> lines = fileLines(options.file);
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.count(','), 12) << line.data();
    EXPECT_EQ(eventsIn(lines),
              (QList<QByteArray>{"output off", "link lost", "link back", "UAC 230.0V -> 240.0V"}));
    EXPECT_GE(lines.size(), beforeBack + 3) << "polling again after the link is back";
    EXPECT_TRUE(lines.last().endsWith(',')) << "measurements again";
    EXPECT_TRUE(err.contains(unpluggedText("2") + " - waiting for the link")) << err.toStdString();
    EXPECT_TRUE(err.contains("link back after ")) << err.toStdString();
}

TEST_F(RecordOnFake, ALinkNotBackWithinMaxGapEndsWithExit2AndKeepsTheRows) {
    // No duration is set here, so the two seconds without a link are what ends the recording.
    options.maxGapS = 2;
    bool unplugged = false;
    EXPECT_EQ(record([&] {
                  if (!unplugged && rows() >= 3) {
                      unplug();
                      unplugged = true;
                  }
              }),
              RECORD_FAILED);
    EXPECT_TRUE(err.contains("not back within 2 s")) << err.toStdString();
    const QList<QByteArray> lines = fileLines(options.file);
    EXPECT_GE(lines.size(), 3);
    // The loss stays the only event, as the link does not return before the recording gives up.
    EXPECT_EQ(eventsIn(lines), QList<QByteArray>{"link lost"});
}

// A source that stays silent: the recording ends as asked, but without a
// single measurement it is no recording.
TEST_F(RecordOnFake, ARecordingWithoutAnyMeasurementExitsTwoAndSaysWhy) {
    source.silent = true;
    options.durationS = 3;
    EXPECT_EQ(record(), RECORD_FAILED);
    EXPECT_TRUE(err.contains("No measurement row was recorded in 3.0 s: " + notAnsweringText()))
        << err.toStdString();
    EXPECT_TRUE(out.contains("0 rows recorded")) << out.toStdString();
}

TEST_F(RecordOnFake, IntervalWritesOneRowPerPeriodIntoAFreeName) {
    QFile earlier(options.file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier run\n");
    earlier.close();
    // Cycles end at 1.50 s and every 0.78 s after that. The row at 1.50 s is followed by the first
    // cycle from 3.50 s on, at 3.84 s, and then by the one at 6.18 s, which makes three rows
    // within 7 s.
    options.intervalS = 2;
    options.durationS = 7;
    EXPECT_EQ(record(), RECORD_DONE) << err.toStdString();
    EXPECT_EQ(file, workDir.filePath("burnin_1.csv"));
    // The earlier file must keep its content, since overwriting was not asked for.
    EXPECT_EQ(fileLines(options.file), QList<QByteArray>{"earlier run"});
    const QList<QByteArray> lines = fileLines(file);
    ASSERT_EQ(lines.size(), 1 + 3);
    double previous = -10;
    for (const QByteArray& line : lines.mid(1)) {
        const double elapsed = line.split(',').value(1).toDouble();
        EXPECT_GE(elapsed - previous, 2.0) << line.data();
        previous = elapsed;
    }

    // --overwrite: the same name, emptied first.
    options.intervalS = 0;
    options.durationS = 2;
    options.overwrite = true;
    // The second recording uses the same controller, so the link is closed to make it connect and
    // identify the source anew. Its 2 s leave room for the cycle that ends at 1.50 s; without a
    // row it would count as failed.
    controller->disconnectSource();
    EXPECT_EQ(record(), RECORD_DONE) << err.toStdString();
    EXPECT_EQ(fileLines(options.file).value(0) + '\n', csvHeader(1));
}

// The source with the output on at 230 V into its 200 ohm load.
void switchOutputOn(const SimProcess& sim) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(sim.sourcePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const char commands[] = "SOUR:VOLTAC,230\r\nOUTP,1\r\n";
    // The size of the array counts the closing zero byte, which must not go to the source.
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
        // A fatal failure in SetUp, also one inside switchOutputOn, keeps gtest from running the
        // test body.
        ASSERT_TRUE(sim->running()) << sim->error();
        writeSettings(2, 0);
        switchOutputOn(*sim);
        options.file = workDir.filePath("burnin.csv");
        options.connectTimeoutS = 5;
    }
    void TearDown() override {
        // The simulator is ended before the base class takes down its part of the fixture.
        sim.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<SimProcess> sim;
    RecordOptions options;
};

// tez-control --record as a process against tez-sim on a pseudo-terminal:
// rows as the source's cycles come, a clean end on SIGTERM, and on SIGHUP
// (a closed terminal, a logged-out session) as well.
TEST_F(RecordWithoutWindow, TheProgramRecordsTheSimulatedSourceAndEndsCleanlyOnItsSignals) {
    const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    ASSERT_TRUE(QFile::exists(program)) << "tez-control is not built";
    // Each signal gets a run and a file of its own, so the rows of the first run cannot satisfy
    // the wait of the second.
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        options.file = workDir.filePath(QStringLiteral("signal%1.csv").arg(signal));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With DISPLAY gone, the run also shows that recording does not depend on an X display.
        environment.remove("DISPLAY");
        environment.insert("TEZ_PORT_DIR", portDir.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workDir.path());
        process.start(program, {"--record", options.file, "--connect-timeout", "5"});
        ASSERT_TRUE(process.waitForStarted());
        // The header and one row have to be in the file before the signal is sent, because a
        // recording without a single row ends with the failure code.
        ASSERT_TRUE(tezWaitUntil([&] { return fileLines(options.file).size() >= 2; }, 15000));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(15000));
        // A signal left to its default action would kill the process, which QProcess reports as
        // CrashExit.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), RECORD_DONE) << process.readAllStandardError().data();
        const QList<QByteArray> lines = fileLines(options.file);
        EXPECT_EQ(lines[0] + '\n', csvHeader(1));
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> cells = line.split(',');
            ASSERT_EQ(cells.size(), 13) << line.data();
            EXPECT_NEAR(cells[2].toDouble(), 230.0, 2.0) << "U1_V";
            EXPECT_EQ(cells[10], "1") << "output on";
        }
        // No event is expected here, so every line after the header is a row and the program has
        // to report just that many.
        EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardOutput())
                        .contains(QString::number(lines.size() - 1) + " rows recorded"));
    }
}

TEST_F(RecordOnFake, AFifoAFolderOrADeviceIsRefusedAtOnce) {
    const QString fifo = workDir.filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(workDir.path()).mkdir("folder.csv");
    // Opening a FIFO for writing can block until a reader comes, so the kind of the target has to
    // be checked before it is opened.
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
    // The refused values lie at or past the limits: 2147484 s is 2147484000 ms, more than the
    // 2147483647 a 32-bit int holds, and 86401 s is one second more than a day. A duration of 0
    // stands for none given, while a connect timeout of 0 is refused.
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
        // Parsing must succeed for the bad cases too, since it knows the option names but not
        // their ranges. Refusing a value, an empty file name or a stray word is left to
        // recordOptionsFrom.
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
