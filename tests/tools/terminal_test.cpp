// The terminal window: the configuration download stepped tick by tick,
// the free command over serial and GPIB, the saved log and the view of the
// transcript.
#include "terminalwindow.h"

#include "atomicfile.h"
#include "gpibgate.h"
#include "mainwindowhost.h"
#include "radiogroup.h"
#include "toolsfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Drives the terminal window through its own buttons, edits and timer slot, then compares the
// bytes that reach a simulated source with the transcript the window keeps. The fixture builds a
// fresh hidden window per test on the session and controller of ToolsTest; a test adds the far end
// it needs, a pty or the simulated GPIB library. Download ticks are called by hand, while queued
// answers and view updates are waited for in the event loop. Errors reported along the way collect
// in the fixture's list, which serial tests expect to stay empty.
class Terminal : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // Built only after the base set-up, so the default port already points at a missing path
        // and the error reporter is in place if the window opens or reports something.
        form = std::make_unique<TerminalWindow>(controller);
    }
    void TearDown() override {
        // The window goes before the base class removes the reporter, so anything its destruction
        // reports still lands in the errors list.
        form.reset();
        ToolsTest::TearDown();
    }

    // An empty log gives a list of one empty string here, not an empty list.
    QStringList memoLines() const { return form->logText().split('\n'); }
    // Calls the timer's slot directly: twelve commands at 1200 ms apart would otherwise take 14.4
    // s for one download.
    void tick() {
        tezGuard([this] { form->configTick(); });
    }

    std::unique_ptr<TerminalWindow> form;
};

// What a window without any selection sends, in sending order. Index 0 is entry 1 of
// configCommands, so a test that patches index 5 changes entry 6, the setopt command.
QStringList defaultDownload() {
    return {"setpower,500\n", "setvolt,425\n",    "setvoltac,300\n", "setcurr,3\n",
            "setfreq,500\n",  "setopt,0\n",       "eepreset\n",      "sour:voltac,0\n",
            "sour:curr,3\n",  "sour:currmax,3\n", "dflt,0,\n",       "outp:pon,0\n"};
}

// The transcript holds the commands without their LF, so exactly one character is cut from each
// before comparing.
QStringList withoutLineEnds(const QStringList& commands) {
    QStringList lines;
    for (const QString& c : commands)
        lines << c.chopped(1);
    return lines;
}

TEST_F(Terminal, DownloadSendsTwelveCommandsOnePerTickThenReportsDone) {
    PtyCommandPort source(session, ports);
    struct Case {
        int model, voltage, frequency, hardware;
        QStringList commands;
    };
    // The current rating depends on model and voltage option together and appears in three
    // commands, at indexes 3, 8 and 9; a change to one needs the other two.
    QStringList model6 = defaultDownload();
    model6[0] = "setpower,6500\n";
    model6[1] = "setvolt,1000\n";
    model6[2] = "setvoltac,700\n";
    model6[3] = "setcurr,20\n";
    model6[4] = "setfreq,2000\n";
    model6[8] = "sour:curr,20\n";
    model6[9] = "sour:currmax,20\n";
    QStringList mb2 = defaultDownload();
    mb2[5] = "setopt,4\n";
    QStringList bdg = defaultDownload();
    bdg[5] = "setopt,5\n";
    // The order matters: the case without a selection has to run first, because the combo and
    // groups keep what later cases choose. The last two cases set model and options back to index
    // 0, which undoes model 6 and gives the default values again, so only the hardware code
    // differs.
    const Case cases[] = {{-1, -1, -1, -1, defaultDownload()},
                          {6, 2, 2, 0, model6},
                          {0, 0, 0, 2, mb2},
                          {0, 0, 0, 3, bdg}};

    for (const Case& c : cases) {
        form->clearLog();
        if (c.model >= 0) {
            form->modelCombo->setCurrentIndex(c.model);
            form->voltageOptionGroup->setItemIndex(c.voltage);
            form->frequencyOptionGroup->setItemIndex(c.frequency);
            form->hardwareOptionGroup->setItemIndex(c.hardware);
        }
        form->sendConfigButton->click();
        ASSERT_TRUE(form->configTimer->isActive());
        EXPECT_EQ(form->configTimer->interval(), 1200);
        EXPECT_EQ(source.line.readAvailable(), "") << "nothing before the first tick";
        for (const QString& command : c.commands) {
            // Checked before each tick, so the timer must still run ahead of the twelfth command
            // and, by the check after the loop, be stopped by that same tick.
            EXPECT_TRUE(form->configTimer->isActive());
            tick();
            // Reads exactly the expected length. Surplus bytes from a tick would spoil the next
            // comparison or, after the twelfth, turn up in the final empty-line check.
            EXPECT_EQ(source.line.readFor(static_cast<int>(command.size())), command.toLatin1());
        }
        EXPECT_FALSE(form->configTimer->isActive());
        EXPECT_EQ(memoLines(), withoutLineEnds(c.commands) << "Transfer done!");

        // The model name, the store and the query are built but not sent.
        const QString model = form->modelCombo->currentText();
        // The list counts from 1, so entry 13 is the first one past CONFIG_SEND_LAST.
        EXPECT_EQ(form->configCommands[13], "setmod," + model + "\n");
        EXPECT_EQ(form->configCommands[14], "*sav,0\n");
        EXPECT_EQ(form->configCommands[15], "*idn?\n");
        // A late tick after the end must neither send entry 13 nor log again: the transcript stays
        // at twelve commands plus the closing line, 13 in total.
        tick();
        tezPumpEvents(50);
        EXPECT_EQ(source.line.readAvailable(), "");
        EXPECT_EQ(memoLines().size(), 13);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(Terminal, ClosedPortOnlyLogsAndAClickRestartsTheDownload) {
    PtyCommandPort source(session, ports);
    form->sendConfigButton->click();
    for (int i = 0; i < 5; ++i)
        tick();
    const QByteArray firstFive = defaultDownload().mid(0, 5).join("").toLatin1();
    EXPECT_EQ(source.line.readFor(static_cast<int>(firstFive.size())), firstFive);
    form->sendConfigButton->click();
    // The click sets the count back at once, so the next tick sends entry 1 again instead of going
    // on with entry 6.
    EXPECT_EQ(form->configSent, 0);
    tick();
    EXPECT_EQ(source.line.readFor(13), "setpower,500\n");

    source.port.setOpen(false);
    form->clearLog();
    // Ends only because ticks keep counting commands while the port is closed; a tick that stopped
    // at the failed send would loop here forever.
    while (form->configTimer->isActive())
        tick();
    // One command went out after the restart and its log line was cleared, so the eleven from
    // index 1 on remain, followed by the closing line.
    EXPECT_EQ(memoLines(), withoutLineEnds(defaultDownload().mid(1)) << "Transfer done!");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();

    // With the source on GPIB the download still goes over the serial port.
    source.port.setOpen(true);
    session.settings.ioType = IO_GPIB_BY_ADDRESS;
    form->sendConfigButton->click();
    tick();
    EXPECT_EQ(source.line.readFor(13), "setpower,500\n");
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace

namespace {

TEST_F(Terminal, AQueryGoesAsAQueryItsAnswerShownHereAndTheNextLineWaitsForIt) {
    // The terminal under test here belongs to the host's main window, so the fixture's own is
    // dropped first.
    form.reset();
    MainWindowHost host;
    TerminalWindow* terminalWindow = host.window->terminal();
    terminalWindow->sendCommandButton->click();
    EXPECT_EQ(terminalWindow->logText(), "*idn?");
    EXPECT_EQ(host.source.readFor(6), "*idn?\n");

    // The degree sign is two bytes in this UTF-8 literal but one byte, B0, on the wire. That makes
    // 15 characters, the sign and the LF: the 17 bytes read below.
    terminalWindow->commandEdit->setText("SOUR:VOLTAC,230\xC2\xB0");
    terminalWindow->sendCommandButton->click();
    // Logged at once, sent once the query has its answer.
    EXPECT_TRUE(host.source.readAvailable().isEmpty());
    host.source.write("Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return terminalWindow->logText().contains("> Korvan"); }));
    // The setting stands above the answer because it was logged on the click, while the answer is
    // logged on arrival, with a "> " prefix and without its CR LF.
    EXPECT_EQ(terminalWindow->logText(), "*idn?\nSOUR:VOLTAC,230\xC2\xB0\n"
                                         "> Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08");
    EXPECT_EQ(host.source.readFor(17), "SOUR:VOLTAC,230\xB0\n");
    // The terminal's answer is no answer of the polling.
    EXPECT_EQ(host.window->model().identity().identification, "Disconnected");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(Terminal, GpibCommandLogsTheAnswerFirst) {
    GpibLibrary gpib(session, "sim/libtez-gpib-sim.so");
    // Must hold before entry() is used: it finds only a library that is already loaded and gives a
    // null pointer otherwise, which the next line would call.
    ASSERT_TRUE(gpib.loaded());
    gpib.entry<void (*)()>("tezsim_gpib_reset")();
    GpibQueue& queue = session.gpibQueue();
    session.gpib().open();
    ASSERT_TRUE(gpibSettled(queue));
    ASSERT_GT(session.gpib().device().handle(), 0);

    form->sendCommandButton->click();
    // The GPIB call finishes after the click has returned, so the queue has to settle before the
    // log is read. It also has to settle before the test ends, since the local GpibLibrary unloads
    // the driver ahead of TearDown.
    ASSERT_TRUE(gpibSettled(queue));
    const QStringList lines = memoLines();
    // Over GPIB both lines are written once the call is done, the answer first; over serial the
    // command is logged on the click.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Korvan Zedededuro GmbH,")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "*idn?");
    EXPECT_EQ(form->errBox->count(), 0);
}

TEST_F(Terminal, GpibSendDuringATimeOutLeavesTheWindowAnsweringAndQueuesTheNext) {
    GpibLibrary gpib(session, "sim/libtez-gpib-sim.so");
    ASSERT_TRUE(gpib.loaded());
    // Replaces the 5 ms set by the GpibLibrary constructor, so it has to come after it. At 500 ms
    // the read is still waiting when the 20 ms timer below fires. The destructor unsets the
    // variable again.
    setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "500", 1);
    gpib.entry<void (*)()>("tezsim_gpib_reset")();
    GpibQueue& queue = session.gpibQueue();
    session.gpib().open();

    // A setting has no answer: its read waits for the device's time-out.
    form->commandEdit->setText("SOUR:VOLTAC,230");
    form->sendCommandButton->click();
    // The click has returned with the call still under way, which is what keeps the window
    // responsive.
    ASSERT_TRUE(session.gpib().busy());
    bool fired = false;
    bool callDoneWhenFired = false;
    QTimer::singleShot(20, [&] {
        fired = true;
        callDoneWhenFired = !session.gpib().busy();
    });
    ASSERT_TRUE(tezWaitUntil([&] { return fired; }));
    EXPECT_FALSE(callDoneWhenFired) << "the timer fired while the read waited";
    form->commandEdit->setText("*idn?");
    form->sendCommandButton->click();
    EXPECT_EQ(form->logMemo->toPlainText(), "");

    ASSERT_TRUE(gpibSettled(queue));
    const QStringList lines = memoLines();
    // Two lines per command, answer then command, in the order of the clicks: the second command
    // waited for the first to time out.
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "") << "the time-out read nothing";
    EXPECT_EQ(lines[1], "SOUR:VOLTAC,230");
    EXPECT_TRUE(lines[2].startsWith("Korvan Zedededuro GmbH,")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "*idn?");
}

TEST_F(Terminal, OnlyTheCommandIsLoggedWhenNothingCanTakeIt) {
    PtyCommandPort source(session, ports);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"port closed", [&source] { source.port.setOpen(false); }},
        {"no GPIB library",
         [this] {
             session.settings.ioType = IO_GPIB_BY_ADDRESS;
             session.gpib().open();
         }},
    };
    for (const Case& c : cases) {
        // Undoes the previous case, so each one fails for its own reason only.
        session.settings.ioType = IO_SERIAL;
        source.port.setOpen(true);
        c.arrange();
        form->clearLog();
        form->sendCommandButton->click();
        EXPECT_EQ(memoLines(), QStringList{"*idn?"}) << c.name;
    }
    tezPumpEvents(50);
    // The port is open again by now, so a command held back from the first case, or one that
    // strayed from GPIB to serial, would show up here.
    EXPECT_EQ(source.line.readAvailable(), "");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(Terminal, SaveLogWritesWindows1252WithCrLf) {
    QTemporaryDir dir;
    const QString fileName = dir.filePath("terminal.txt");
    form->logLine("*idn?");
    form->logLine(QString::fromUtf8("> 230.0\xC2\xB0 \xE2\x82\xAC\r\n"));
    form->logLine("Transfer done!");
    form->saveLog(fileName);
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The degree sign becomes B0 and the euro sign 80. The CR LF that came with the second line
    // was stripped on logging, so its line end is not doubled, and the last line gets one too.
    EXPECT_EQ(f.readAll(), QByteArray("*idn?\r\n> 230.0\xB0 \x80\r\nTransfer done!\r\n"));

    EXPECT_THROW(form->saveLog(dir.filePath("missing/terminal.txt")), FileError);
    ASSERT_NE(form->findChild<QPushButton*>("SaveLogButton"), nullptr);
    EXPECT_EQ(form->saveLogButton->text(), "Save Log");
}

TEST_F(Terminal, FullLogDropsItsOldestLinesAndSaysHowManyInWindowAndFile) {
    form->setMemoMaxLines(10);
    for (int i = 1; i <= 10; ++i)
        form->logLine(QString::number(i));
    EXPECT_EQ(memoLines().size(), 10);
    EXPECT_EQ(form->droppedLines(), 0);
    form->logLine("11");
    // A batch of the oldest goes at once, and the first line counts them.
    EXPECT_EQ(memoLines(), (QStringList{"(6 older lines dropped)", "7", "8", "9", "10", "11"}));
    for (int i = 12; i <= 17; ++i)
        form->logLine(QString::number(i));
    EXPECT_EQ(memoLines(), (QStringList{"(12 older lines dropped)", "13", "14", "15", "16", "17"}));

    QTemporaryDir dir;
    const QString fileName = dir.filePath("terminal.txt");
    form->saveLog(fileName);
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("(12 older lines dropped)\r\n13\r\n14\r\n15\r\n16\r\n17\r\n"));
}

TEST_F(Terminal, LongLinesAreBoundedByBytesAsWellAsByLines) {
    const qint64 cap = 64 * 1024;
    form->setMemoMaxBytes(cap);
    // Few lines, many bytes: the line cap alone would keep them all.
    for (int i = 1; i <= 200; ++i)
        form->logLine(QString::number(i) + ' ' + QString(1000, QLatin1Char('x')));
    QStringList lines = memoLines();
    EXPECT_LE(form->memoBytes(), cap);
    EXPECT_GT(form->droppedLines(), 0);
    EXPECT_EQ(lines.first(), QStringLiteral("(%1 older lines dropped)").arg(form->droppedLines()));
    EXPECT_TRUE(lines.last().startsWith("200 ")) << "the newest stays";

    // One line larger than the whole log is cut to a quarter of it.
    form->logLine(QString(cap, QLatin1Char('y')));
    lines = memoLines();
    EXPECT_LE(form->memoBytes(), cap);
    EXPECT_TRUE(lines.last().startsWith(QString(cap / 8, QLatin1Char('y')) + " ... ("))
        << lines.last().right(60).toStdString();
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral("(%1 more characters not kept)").arg(cap - cap / 8)));
}

TEST_F(Terminal, HiddenLogTakesLinesIntoTheViewWhenShownAndInBatchesWhileShown) {
    form->logLine("1");
    form->logLine("2\r\n");
    // Polling must not lay out a line every tick in a window nobody sees.
    EXPECT_EQ(form->logMemo->toPlainText(), "");
    form->show();
    // Showing the window fills the view at once, so no wait is needed here; a line logged while it
    // is shown arrives with the next batch and has to be waited for.
    EXPECT_EQ(form->logMemo->toPlainText(), "1\n2");
    form->logLine("3");
    ASSERT_TRUE(tezWaitUntil([&] { return form->logMemo->toPlainText() == "1\n2\n3"; }));
    form->hide();
}

TEST_F(Terminal, ViewFollowsTheNewestLinesUnlessScrolledBackAndCopiesWhatIsSelected) {
    TranscriptView* view = form->logMemo;
    QScrollBar* bar = view->verticalScrollBar();
    // Logs a run of numbered lines and waits until the last has reached the view, since checks on
    // rows or the scroll bar would otherwise see the state before the batch.
    const auto logLines = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            form->logLine(QStringLiteral("line %1").arg(i));
        const QString last = QStringLiteral("line %1").arg(to);
        return tezWaitUntil([&] { return view->toPlainText().endsWith(last); });
    };
    form->setMemoMaxLines(200);
    form->show();
    ASSERT_TRUE(logLines(1, 150));
    // At the end, the newest line in the last row in sight.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view->rowText(view->topRow() + view->visibleRows() - 1), "line 150");

    // Scrolled back, the rows stay where they are while new lines come and
    // the oldest go.
    bar->setValue(120);
    ASSERT_EQ(view->rowText(view->topRow()), "line 121");
    ASSERT_TRUE(logLines(151, 250));
    EXPECT_GT(form->droppedLines(), 0);
    EXPECT_EQ(view->rowText(0),
              QStringLiteral("(%1 older lines dropped)").arg(form->droppedLines()));
    EXPECT_EQ(view->rowText(view->topRow()), "line 121");
    EXPECT_LT(bar->value(), bar->maximum());
    // Back at the end, it follows again, a few lines at a time, moving what
    // it had painted: the screen shows what painting it whole shows.
    bar->setValue(bar->maximum());
    // Four batches of three, starting at 251, 254, 257 and 260, so the last line is 262.
    for (int i = 251; i <= 260; i += 3)
        ASSERT_TRUE(logLines(i, i + 2));
    EXPECT_EQ(view->rowText(view->topRow() + view->visibleRows() - 1), "line 262");
    tezPumpEvents(50);
    const QRect onScreen(view->viewport()->mapTo(form.get(), QPoint(0, 0)),
                         view->viewport()->size());
    // Takes the pixels really on the screen, cropped to the viewport, while grab() below renders
    // the viewport anew. Both go to RGB32 so that only the picture is compared, not the pixel
    // format.
    const QImage screen = form->screen()
                              ->grabWindow(form->winId())
                              .toImage()
                              .copy(onScreen)
                              .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen, view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // A click and a shift-click select whole rows; Ctrl+C copies them.
    const int rowHeight = view->fontMetrics().lineSpacing();
    // Mouse positions are relative to the viewport, so the row counts from the top row; half a row
    // height aims at its middle.
    const auto rowPoint = [&](int row) {
        return QPoint(20, (row - view->topRow()) * rowHeight + rowHeight / 2);
    };
    const int top = view->topRow();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(top + 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(top + 3));
    const QString expected =
        QStringList{view->rowText(top + 1), view->rowText(top + 2), view->rowText(top + 3)}.join(
            '\n');
    EXPECT_EQ(view->selectedText(), expected);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    form->hide();
}

TEST_F(Terminal, GpibDiagnosticsKeepTheNewestThousandLines) {
    // 1250 messages against a limit of 1000: the oldest 250 go, which leaves 251 to 1250.
    for (int i = 1; i <= TerminalWindow::ERR_BOX_MAX_LINES + 250; ++i)
        emit session.diagnostic("ibrd error " + QString::number(i));
    ASSERT_EQ(form->errBox->count(), 1000);
    EXPECT_EQ(form->errBox->item(0)->text(), "ibrd error 251");
    EXPECT_EQ(form->errBox->item(999)->text(), "ibrd error 1250");
}

} // namespace
