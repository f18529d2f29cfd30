// Station limits on every path the operator sends a setpoint from: the
// panel's fields, the per-phase fields, the terminal, the sequence transfer
// and a test run's lines, with the station file read at start-up as the
// program reads it.
// The Station dialog saves what it shows and refuses a bad value.
#include "mainwindow_fixture.h"

#include "controlled.h"
#include "seqfile.h"
#include "sequencewindow.h"
#include "sourcegate.h"
#include "stationdialog.h"
#include "stationsettings.h"
#include "stringgrid.h"
#include "testfile.h"
#include "testlink.h"
#include "testwindow.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The tests write a station file, start the main window so that it loads the file into the
// session, then try setpoints by each route and check which are let through. A station file must
// be written before create(), which reads it. The limits live in the session's station settings,
// which the panel, terminal, sequence window and poll loop all obey, so changing them there takes
// effect at once. Refusals show up in the fixture's message list, the memo, the terminal log or a
// field's tooltip, depending on the route.
void writeStationFile(const QByteArray& text) {
    const QString file = defaultStationFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

enum class Path { Panel, Terminal, Sequence };

struct Case {
    Path path;
    // Panel: the field; Sequence: the step word.
    const char* where;
    // Panel: typed; Terminal: the line; Sequence: "value 1;frequency".
    const char* input;
    // Empty: sent; otherwise part of the refusal the operator sees.
    const char* refusal;
};

// The sequence window on the main window's session, its sends captured.
struct SequenceRun {
    BlockAnchors anchors;
    SequenceWindow form;
    QByteArrayList sent;
    explicit SequenceRun(SourceController& controller) : form(controller, anchors) {
        form.sender = [this](const QByteArray& command) { sent << command; };
    }
};

TEST_F(MainWindowTest, StationLimitsHoldOnEveryPath) {
    // MaxPower is missing: no power limit.
    writeStationFile("[Limits]\nMaxVoltageAC=250\nMaxVoltageDC=300\nMaxCurrent=5\n"
                     "MinFrequency=45\nMaxFrequency=65\n");
    MainWindow& f = create();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_EQ(f.session().station.limits.maxVoltageAC, 250.0);
    answer(32, "3P");

    const Case cases[] = {
        {Path::Panel, "acVoltageEdit", "230", ""},
        {Path::Panel, "acVoltageEdit", "300",
         "'SOUR:VOLTAC,300' not sent: above the station's MaxVoltageAC 250 V"},
        {Path::Panel, "acVoltage2Edit", "251", "'SOUR2:VOLTAC,251' not sent: above"},
        {Path::Panel, "dcVoltage3Edit", "301", "above the station's MaxVoltageDC 300 V"},
        {Path::Panel, "current1Edit", "5.5", "above the station's MaxCurrent 5 A"},
        {Path::Panel, "currentMaxEdit", "6", "above the station's MaxCurrent 5 A"},
        {Path::Panel, "frequencyEdit", "40", "below the station's MinFrequency 45 Hz"},
        {Path::Panel, "frequencyEdit", "70", "above the station's MaxFrequency 65 Hz"},
        {Path::Panel, "frequencyEdit", "60", ""},
        {Path::Panel, "powerMaxEdit", "99999", ""},
        {Path::Panel, "angleEdit", "720", ""},
        {Path::Terminal, "", "SOUR:VOLTAC,230", ""},
        {Path::Terminal, "", "sour1:voltac,260", "'sour1:voltac,260' not sent: above"},
        {Path::Terminal, "", "SOUR:FREQ,44", "below the station's MinFrequency"},
        {Path::Terminal, "", "SOUR:POWMAX,99999", ""},
        {Path::Terminal, "", "*RCL,3", "sets the output from the source's memory"},
        // The encoder drops what Windows-1252 lacks; the gate reads what is left.
        {Path::Terminal, "", "SOUR:VOLT\u200BAC,291", "'SOUR:VOLTAC,291' not sent: above"},
        {Path::Terminal, "", "SEQ:GO,1", "did not come through the gate"},
        {Path::Sequence, "UAC", "230;50", ""},
        {Path::Sequence, "RUAC2", "260;50",
         "Sequence row 2: 'SEQ:SET,14' not sent: the step's SEQ:VAL1 (260) is above the "
         "station's MaxVoltageAC 250 V"},
        {Path::Sequence, "UDC", "301;50", "(301) is above the station's MaxVoltageDC"},
        {Path::Sequence, "FREQ3", "0;70", "SEQ:VAL3 (70) is above the station's MaxFrequency"},
        {Path::Sequence, "RFREQ", "300;44", "(44) is below"},
        // A cell that is no word is sent as it stands, and read as a code.
        {Path::Sequence, " 04", "260;50", "'04' is no sequence code the gate knows"},
        {Path::Sequence, "22", "0;70", "(70) is above the station's MaxFrequency"},
        {Path::Sequence, "4\x01", "299;50", "'SEQ:SET,4\\x01' not sent: it holds the control byte"},
        // A frequency step's voltage column is not its setpoint.
        {Path::Sequence, "FREQ", "900;50", ""},
        {Path::Sequence, "PHAS1", "900;50", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.input);
        const QString refusal = c.refusal;
        messages.clear();
        switch (c.path) {
        case Path::Panel: {
            QLineEdit* e = lineEdit(c.where);
            ASSERT_TRUE(e);
            e->setText(c.input);
            f.controller().dropPanelCommands();
            QTest::keyClick(e, Qt::Key_Return);
            EXPECT_EQ(!pendingCommands().isEmpty(), refusal.isEmpty());
            EXPECT_EQ(e->toolTip().contains(refusal), true) << e->toolTip().toStdString();
            EXPECT_EQ(e->styleSheet().contains("red"), !refusal.isEmpty());
            if (!refusal.isEmpty()) {
                EXPECT_TRUE(e->toolTip().contains(defaultStationFile()));
            }
            break;
        }
        case Path::Terminal: {
            f.terminal()->clearLog();
            f.terminal()->commandEdit->setText(c.input);
            f.terminal()->sendCommandClicked();
            const QString log = f.terminal()->logText().trimmed();
            if (refusal.isEmpty()) {
                EXPECT_EQ(log, c.input);
            } else {
                EXPECT_TRUE(log.contains(refusal) && log.contains(defaultStationFile()))
                    << log.toStdString();
            }
            break;
        }
        case Path::Sequence: {
            SequenceRun run(f.controller());
            const QStringList values = QString(c.input).split(';');
            StringGrid& grid = *run.form.grid;
            // Row 1 always within the limits, the case in row 2, then the end.
            grid.setCells(2, 1, "UAC");
            grid.setCells(3, 1, "100");
            grid.setCells(2, 2, c.where);
            grid.setCells(3, 2, values[0]);
            grid.setCells(4, 2, values[1]);
            grid.setCells(2, 3, "END");
            grid.setCells(3, 4, "900");
            grid.setCells(2, 4, "UAC");
            run.form.transferClicked();
            EXPECT_EQ(run.form.rowTimer->isActive(), refusal.isEmpty());
            EXPECT_EQ(run.form.transferButton->isEnabled(), !refusal.isEmpty());
            if (refusal.isEmpty()) {
                EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            } else {
                ASSERT_EQ(messages.size(), 1);
                EXPECT_TRUE(messages[0].contains(refusal)) << messages[0].toStdString();
            }
            // Nothing goes out before the first row tick.
            EXPECT_TRUE(run.sent.isEmpty());
            break;
        }
        }
    }
}

TEST_F(MainWindowTest, ACommandQueuedBeforeALimitWasSetIsNotSent) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = create();
    f.controller().queuePanelCommand("SOUR:VOLTAC,300\n");
    f.session().station.limits.maxVoltageAC = 250;
    button("connectButton")->click();
    f.pollTimer->stop();
    f.controller().cycle().slotCounter = 28;
    f.controller().tick();
    EXPECT_TRUE(pendingCommands().isEmpty());
    EXPECT_TRUE(memoLines().join('\n').contains("'SOUR:VOLTAC,300' not sent: above"));
    // The read-back follows as after any one-shot command; the refused
    // line never reaches the source.
    f.controller().tick();
    const QByteArray sent = source.readFor(4);
    EXPECT_GE(sent.size(), 4);
    EXPECT_FALSE(sent.contains("VOLTAC,300")) << sent.toStdString();
}

// A station file that cannot be used holds every setpoint back until it is
// mended, and says so once, naming the file.
TEST_F(MainWindowTest, AStationFileThatCannotBeUsedHoldsEverySetpoint) {
    writeStationFile("[Limits]\nMaxVoltageAC=250\nMaxCurrent=5A\n");
    MainWindow& f = create();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Station file refused: " + defaultStationFile()))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("MaxCurrent")) << messages[0].toStdString();
    EXPECT_TRUE(memoLines().join('\n').contains("Station file refused"));
    QLineEdit* uac = lineEdit("acVoltageEdit");
    uac->setText("100");
    QTest::keyClick(uac, Qt::Key_Return);
    EXPECT_TRUE(pendingCommands().isEmpty());
    EXPECT_TRUE(uac->toolTip().contains("the station file cannot be used"))
        << uac->toolTip().toStdString();
    // Switching off still goes.
    EXPECT_TRUE(f.session().gate().refusal("OUTP,0\n").isEmpty());
    // No test runs.
    messages.clear();
    TestWindow test(f.controller(), &f);
    test.stepGrid->setCells(COL_COMMAND, 1, "MEAS:VOLT?");
    test.startClicked();
    EXPECT_FALSE(test.runTimer->isActive());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Station file refused: " + defaultStationFile()))
        << messages[0].toStdString();
}

TEST_F(MainWindowTest, StationDialogSavesWhatItShowsAndRefusesABadValue) {
    writeStationFile("[Limits]\nMaxCurrent=4.5\n[SafeState]\nLine1=OUTP,0\nLine2=SOUR:VOLTAC,0\n"
                     "[Station]\nName=Bench 3\n");
    MainWindow& f = create();
    StationDialog dialog(f.session());
    EXPECT_EQ(dialog.fileName(), defaultStationFile());
    EXPECT_EQ(dialog.nameEdit->text(), "Bench 3");
    EXPECT_EQ(dialog.limitEdits[2]->text(), "4.5");
    EXPECT_EQ(dialog.safeStateEdit->toPlainText(), "OUTP,0\nSOUR:VOLTAC,0");
    EXPECT_TRUE(dialog.guardCheck->isChecked());

    const QByteArray before = [] {
        QFile in(defaultStationFile());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    struct Bad {
        int limit;
        const char* text;
        const char* why;
    };
    for (const Bad& bad : {Bad{0, "2 50", "MaxVoltageAC is not a number"},
                           Bad{2, "-1", "MaxCurrent is not a number of at least 0"},
                           Bad{4, "40", "MinFrequency 45 is above MaxFrequency 40"}}) {
        messages.clear();
        dialog.limitEdits[3]->setText("45");
        dialog.limitEdits[bad.limit]->setText(bad.text);
        dialog.saveClicked();
        ASSERT_EQ(messages.size(), 1) << bad.text;
        EXPECT_TRUE(messages[0].contains(bad.why)) << messages[0].toStdString();
        EXPECT_EQ(dialog.limitEdits[bad.limit]->text(), bad.text) << "the input stays";
        EXPECT_EQ(dialog.result(), 0);
        dialog.limitEdits[bad.limit]->clear();
    }
    // A safe state that would switch on is no safe state.
    messages.clear();
    dialog.safeStateEdit->setPlainText("OUTP,1");
    dialog.saveClicked();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Not saved: safe-state line 1 'OUTP,1'"))
        << messages[0].toStdString();
    dialog.safeStateEdit->setPlainText("OUTP,0");
    QFile unchanged(defaultStationFile());
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), before);

    messages.clear();
    dialog.limitEdits[0]->setText("250");
    dialog.limitEdits[2]->clear();
    dialog.safeStateEdit->setPlainText("OUTP,0\n\n  WAVE:STOP  \n");
    dialog.onStopCheck->setChecked(true);
    dialog.nameEdit->setText("Bench 4");
    dialog.saveClicked();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // In force at once, and in the file as the program reads it.
    EXPECT_EQ(f.session().station.limits.maxVoltageAC, 250.0);
    lineEdit("acVoltageEdit")->setText("300");
    f.controller().dropPanelCommands();
    QTest::keyClick(lineEdit("acVoltageEdit"), Qt::Key_Return);
    EXPECT_TRUE(pendingCommands().isEmpty());
    QString error;
    const StationSettings saved = loadStationSettings(defaultStationFile(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(saved.limits.maxVoltageAC, 250.0);
    EXPECT_FALSE(saved.limits.maxCurrent);
    EXPECT_EQ(saved.limits.minFrequency, 45.0);
    EXPECT_EQ(saved.safeStateLines, (QStringList{"OUTP,0", "WAVE:STOP"}));
    EXPECT_TRUE(saved.safeStateOnStop);
    EXPECT_EQ(saved.name, "Bench 4");
    EXPECT_EQ(stationDisplayName(f.session().station), "Bench 4");
}

// Mending a refused station file in the dialog keeps what the dialog does
// not show: the SCPI server's [Remote] Listen and the history's server and key.
TEST_F(MainWindowTest, MendingARefusedStationFileKeepsItsListenAddress) {
    writeStationFile("[Limits]\nMaxCurrent=5A\n[Remote]\nListen=127.0.0.1:5025\n"
                     "[History]\nServer=postgresql://tez@db/line\nKey=/srv/key\n");
    MainWindow& f = create();
    ASSERT_FALSE(f.session().station.fault.isEmpty());
    messages.clear();
    StationDialog dialog(f.session());
    dialog.limitEdits[2]->setText("5");
    dialog.saveClicked();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(f.session().station.fault.isEmpty()) << f.session().station.fault.toStdString();
    EXPECT_EQ(f.session().station.limits.maxCurrent, 5.0);
    EXPECT_EQ(f.session().station.remoteListen, "127.0.0.1:5025");
    EXPECT_EQ(f.session().station.historyServer, "postgresql://tez@db/line");
    EXPECT_EQ(f.session().station.historyKeyFile, "/srv/key");
}

// A run's line for the source that the gate refuses stops the run: at once
// when it goes at once, and through the watcher when it waited for its turn
// behind the polling.
TEST(SessionTestLink, ARefusedLineForTheSourceIsNeverLostInTheQueue) {
    ManualClock clock;
    FakeLinks fakes{nullptr, nullptr, &clock};
    Session session(clock, fakes.factory());
    session.station.limits.maxVoltageAC = 250;
    Controlled controlled(session);
    controlled.controller.setTimersEnabled(false);
    SessionTestLink link(controlled.controller);
    QStringList notSent;
    link.watch({}, {}, [&notSent](const QString& reason) { notSent << reason; });
    const QString refusal = "'SOUR:VOLTAC,300' not sent: above the station's MaxVoltageAC 250 V";
    try {
        link.sendToSource("SOUR:VOLTAC,300\n");
        ADD_FAILURE() << "a refused line went";
    } catch (const GateRefusal& e) {
        EXPECT_TRUE(e.message().startsWith(refusal)) << e.message().toStdString();
    }

    ASSERT_EQ(controlled.controller.connectSource(), SourceController::Opening::Opened);
    clock.advanceMs(100);
    controlled.controller.tick(); // the identification query waits for its answer
    ASSERT_EQ(fakes.source->waiting(), 1u);
    link.sendToSource("SOUR:VOLTAC,300\n");
    link.sendToSource("SOUR:VOLTAC,200\n");
    EXPECT_TRUE(notSent.isEmpty());
    fakes.source->answer("Korvan Zedededuro GmbH,TEZ-1500-PS,4711,3.08\r\n");
    ASSERT_EQ(notSent.size(), 1);
    EXPECT_TRUE(notSent[0].startsWith(refusal)) << notSent[0].toStdString();
    EXPECT_FALSE(fakes.source->sent.contains("SOUR:VOLTAC,300\n"));
    EXPECT_TRUE(fakes.source->sent.contains("SOUR:VOLTAC,200\n"));
}

} // namespace
