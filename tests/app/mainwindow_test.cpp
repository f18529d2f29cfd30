// The main window: start-up, port discovery, connect and disconnect, answer
// decoding into the widgets, layouts, setpoint keys, buttons and menu.
#include "mainwindow_fixture.h"

#include "gpiblink.h"
#include "link.h"

#include "comport.h"
#include "ioconfigdialog.h"
#include "resultgrid.h"
#include "stateswindow.h"
#include "stringgrid.h"
#include "testwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Tests the main window from start-up to quit through its widgets, its model and the queue of
// panel commands. Answers reach the display either through answer(slot, text), which skips the
// wire, or from a pty pair or the fake source during polling. Keys and buttons are judged by what
// they leave in pendingCommands, because a command waits there until the polling cycle comes to
// its sending slot. A modal window blocks the call that opens it, so whenModalOpens must be armed
// before the action is triggered. The helpers use the global window and need it created first.
const char* const PHASE2_AND_3[] = {
    "voltage2Field",       "current2Field",     "activePower2Field", "apparentPower2Field",
    "reactivePower2Field", "peakCurrent2Field", "powerFactor2Field", "crestFactor2Field",
    "voltage3Field",       "current3Field",     "activePower3Field", "apparentPower3Field",
    "reactivePower3Field", "peakCurrent3Field", "powerFactor3Field", "crestFactor3Field"};
// Built from the character code, so the expected texts do not depend on the encoding of this
// source file.
const QString degree = QString(QChar(0xB0));

// The terminal lines of port discovery for the ports this machine offers.
QStringList discoveryLines(const QString& opened) {
    // Builds the expected log from the window's own port list, since the machine may add ports of
    // its own. With ports 1, 3 and 4 and "3" opened, three "port found - Ports: 3" lines result,
    // and the opened line stands directly after the one for COM3.
    QStringList lines;
    for (const QString& n : std::as_const(window->session().portList)) {
        lines << "> COM" + n +
                     ": port found - Ports: " + QString::number(window->session().portList.size());
        // An empty argument matches no port, which gives the list expected when nothing is opened.
        // The word "opend" must stay as it is, since the log is compared letter by letter.
        if (n == opened)
            lines << "> COM" + n + ": port opend";
    }
    return lines;
}

// The polling timer fires as the event loop would deliver it.
// Runs Action once the modal window it opens is up, then closes that window.
void whenModalOpens(std::function<void(QWidget*)> action) {
    // The zero timer fires in the event loop that the modal window runs, that is, after it is up.
    // The action is captured by value because this function has returned by then; what the action
    // itself refers to must live until the trigger call returns.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal window up, this fails the test and leaves only the lambda, so the action
        // never sees a null pointer.
        ASSERT_NE(modal, nullptr);
        action(modal);
        // Closing ends the modal window's event loop and lets the blocked trigger call return.
        // Without it the test would hang.
        modal->close();
    });
}

TEST_F(MainWindowTest, StartsDisconnectedInTheOnePhaseLayout) {
    MainWindow& f = create();
    EXPECT_EQ(f.windowTitle(), "TEZ-Control");
    // The temporary work folder holds no TEZCON.cfg, so these are the built-in defaults: the
    // source on COM2 and the instrument on COM3.
    EXPECT_EQ(f.sourcePort->port(), 2);
    EXPECT_EQ(f.instrumentPort->port(), 3);
    EXPECT_EQ(f.sourcePort->lineEnd(), "\r\n");
    EXPECT_TRUE(f.sourcePort->lineMode());
    EXPECT_TRUE(window->session().commandIsSerial());
    EXPECT_EQ(window->model().identity().identification, "Disconnected");
    EXPECT_FALSE(f.pollTimer->isActive());
    EXPECT_EQ(f.pollTimer->interval(), 60);
    EXPECT_EQ(f.pollTimer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(f.ipAutoTimer->interval(), 200);
    EXPECT_EQ(f.controller().cycle().slot, 0);
    EXPECT_EQ(f.controller().cycle().slotCounter, 1);
    EXPECT_EQ(f.controller().cycle().query(34), "Sour:voltac?\n");
    // One phase has its readings in slots 4 to 11. With three phases they reach to slot 27, as
    // phase 2 starts at 12 and phase 3 at 20, eight slots apart.
    EXPECT_EQ(window->controller().cycle().measurementEnd, 11);
    EXPECT_EQ(window->controller().cycle().parameterEnd, 45);

    EXPECT_EQ(text("voltage1Field"), "0.000");
    EXPECT_EQ(text("acVoltageEdit"), "0.000");
    EXPECT_EQ(text("angle3Edit"), "0.000");
    EXPECT_EQ(text("gainEdit"), "0.00");
    EXPECT_EQ(text("waveNumberEdit"), "0");
    // Fields of phases not in use are empty and disabled, not 0.000, so they can't be taken for a
    // reading of zero.
    for (const char* name : PHASE2_AND_3) {
        EXPECT_FALSE(f.findChild<QLineEdit*>(name)->isEnabled()) << name;
        EXPECT_EQ(text(name), "") << name;
    }
    EXPECT_FALSE(f.setpointField(Setting::AcVoltage, 1)->isEnabled());
    EXPECT_FALSE(f.setpointField(Setting::Gain, 1)->isEnabled());
    EXPECT_TRUE(shown(label("settingsPhase1Label")));
    EXPECT_FALSE(shown(label("settingsPhaseAllLabel")));
    EXPECT_FALSE(shown(label("subtitleLabel")));
    EXPECT_TRUE(shown(button("connectButton")));
    EXPECT_FALSE(shown(button("disconnectButton")));
    EXPECT_TRUE(shown(button("turnIpAutoOnButton")));
    EXPECT_FALSE(shown(button("turnIpAutoOffButton")));
    // Indicators and option buttons stay hidden until an answer from the source calls for them.
    for (QWidget* w :
         {button("ccPhase1Indicator"), button("ccPhase2Indicator"), button("ccPhase3Indicator"),
          button("olPhase1Indicator"), button("olPhase3Indicator"), button("olPhase2Indicator"),
          button("turnOpt1OnButton"), button("turnOpt1OffButton"), button("switchToRangeX10Button"),
          button("switchToRangeX1Button")})
        EXPECT_FALSE(shown(w)) << w->objectName().toStdString();
    // Both key-panel buttons; the later one lies on top.
    EXPECT_TRUE(shown(button("keyPanelReleaseButton")) && shown(button("keyPanelLockButton")));

    // The terminal serves as a terminal only.
    ASSERT_NE(window->terminal(), nullptr);
    EXPECT_FALSE(window->terminal()->isVisible());
    EXPECT_FALSE(window->terminal()->sendConfigButton->isEnabled());
    // These controls exist on the terminal window but must be hidden when the main window uses it.
    for (QWidget* w : std::initializer_list<QWidget*>{
             window->terminal()->sendConfigButton, window->terminal()->voltageOptionGroup,
             window->terminal()->frequencyOptionGroup, window->terminal()->hardwareOptionGroup,
             window->terminal()->modelCombo, window->terminal()->errBox})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

TEST_F(MainWindowTest, EveryDesignedControlCarriesItsName) {
    create();
    QStringList missing;
    // Compares the widget found by its name with the one the window's accessor returns, so a name
    // given to the wrong field is noticed as well as a missing one.
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        for (int p = 1; p <= PHASE_COUNT; ++p)
            if (child<QLineEdit>(fieldObjectName(measuredCell(Quantity(q), p)).toLatin1()) !=
                window->measuredField(Quantity(q), p))
                missing << fieldObjectName(measuredCell(Quantity(q), p));
    for (int s = 0; s < SETTING_COUNT; ++s)
        for (int c = 0; c < SETTING_COLUMNS; ++c) {
            const FieldRef cell = setpointCell(Setting(s), c);
            // Each setting has a cell for all phases; cells for single phases exist only where
            // settingHasPhases says so, and the others are not counted as missing.
            const bool exists = c == ALL_PHASES || settingHasPhases(Setting(s));
            if (exists && !child<QLineEdit>(fieldObjectName(cell).toLatin1()))
                missing << fieldObjectName(cell);
        }
    for (const char* name : {"turnOutputOnButton",    "turnOutputOffButton",
                             "turnAuxOffButton",      "turnAuxOnButton",
                             "turnPhaseOffButton",    "turnPhaseOnButton",
                             "connectButton",         "disconnectButton",
                             "turnIpAutoOffButton",   "turnIpAutoOnButton",
                             "ccPhase1Indicator",     "ccPhase2Indicator",
                             "ccPhase3Indicator",     "olPhase1Indicator",
                             "olPhase2Indicator",     "olPhase3Indicator",
                             "waveStopButton",        "waveOnceButton",
                             "waveLoopButton",        "turnOpt1OnButton",
                             "turnOpt1OffButton",     "switchToRangeX10Button",
                             "switchToRangeX1Button", "keyPanelReleaseButton",
                             "keyPanelLockButton",    "refreshButton",
                             "ipClearButton",         "quitButton"})
        if (!child<QPushButton>(name))
            missing << name;
    for (const char* name :
         {"measuresPanel", "setpointsPanel", "wavePanel", "hardwareStatusPanel", "controlsPanel",
          "headerPanel", "settingsPhase1Label", "makerLabel", "modelLabel", "settingsPhaseAllLabel",
          "subtitleLabel", "logoLabel", "mainMenu", "ipAutoTimer", "waveNumberEdit"})
        if (!window->findChild<QObject*>(name))
            missing << name;
    // The polling's timers are the controller's.
    for (const QTimer* timer : {window->pollTimer, window->portWatchTimer})
        if (timer->objectName() != (timer == window->pollTimer ? "pollTimer" : "portWatchTimer"))
            missing << timer->objectName();
    // The ports belong to the window's session.
    for (const char* name : {"sourcePort", "instrumentPort"})
        if (!window->session().findChild<QObject*>(name))
            missing << name;
    for (const char* name :
         {"bigMeasuresAction", "testWindowAction", "sequenceTableAction", "ioConfigAction",
          "terminalAction", "statesAction", "deviceInfoAction", "aboutAction"})
        if (!window->findChild<QAction*>(name))
            missing << name;
    // Names are collected and checked once at the end, so a single run lists everything that is
    // missing.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    // The ampersand that marks the Alt letter is removed before comparing; the leading space
    // belongs to the caption.
    EXPECT_EQ(window->findChild<QAction*>("terminalAction")->text().remove('&'), " Terminal");
    // A caption tells the present state while the name tells what a click does:
    // turnOutputOffButton reads "Output  ON" and queues OUTP,0. Swapping the captions to match the
    // names would show the operator the opposite state.
    EXPECT_EQ(button("turnOutputOffButton")->text(), "Output  ON");
    EXPECT_EQ(button("turnAuxOnButton")->text(), "AUX OFF   ");
    EXPECT_EQ(button("turnIpAutoOffButton")->text(), "IP-Auto ON ");
    EXPECT_EQ(button("switchToRangeX10Button")->text(), "Irms x1  ");
}

TEST_F(MainWindowTest, DetectPortsListsEachPortAndOpensTheConfiguredOne) {
    TezPtyPair com1(1, &portDir), com3(3, &portDir), com4(4, &portDir);
    // Written before create(), because the window reads its settings and looks for ports while it
    // starts.
    writeSettings(3, 0);
    MainWindow& f = create();
    // Built-in UARTs of the machine may add to the list.
    for (const char* n : {"1", "3", "4"})
        EXPECT_TRUE(window->session().portList.contains(n)) << n;
    // Compares the complete log, so the order of the lines counts and any additional line fails
    // the test.
    EXPECT_EQ(memoLines(), discoveryLines("3"));
    EXPECT_TRUE(f.sourcePort->open());
    EXPECT_TRUE(window->session().command().isOpen());
}

TEST_F(MainWindowTest, GpibSettingsListPortsButOpenNone) {
    TezPtyPair com2(2, &portDir);
    // The second argument is the I/O type: 1 selects GPIB, where the cases with 0 are serial. The
    // port number is still stored but must not lead to an open port.
    writeSettings(2, 1);
    MainWindow& f = create();
    EXPECT_FALSE(window->session().commandIsSerial());
    EXPECT_TRUE(window->session().portList.contains("2"));
    EXPECT_EQ(memoLines(), discoveryLines(""));
    EXPECT_FALSE(f.sourcePort->open());
    EXPECT_FALSE(window->session().command().isOpen());
}

TEST_F(MainWindowTest, PartialSettingsRecordStillGivesAFullyInitialisedWindow) {
    writeSettings(5, 0);
    {
        // Appends 17 bytes behind the one full record, so the file ends in a record that is cut
        // short. Port 5 from the first record must still count, and the leftover must not raise an
        // error message.
        QFile tail("TEZCON.cfg");
        ASSERT_TRUE(tail.open(QIODevice::Append));
        tail.write(QByteArray(17, '\x7f'));
    }
    MainWindow& f = create();
    EXPECT_EQ(f.sourcePort->port(), 5);
    EXPECT_EQ(f.controller().cycle().query(1), "*tez?\n");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindowTest, PortNumberOutOfRangeUsesCom2AndSaysSoInTheTerminalLog) {
    TezPtyPair com2(2, &portDir);
    // The smallest int, written as a subtraction because 2147483648 does not fit into an int
    // before the minus sign is applied.
    writeSettings(-2147483647 - 1, 0);
    MainWindow& f = create();
    EXPECT_EQ(f.sourcePort->port(), 2);
    ASSERT_FALSE(memoLines().isEmpty());
    EXPECT_EQ(memoLines().first(),
              "Port number -2147483648 in the settings file is outside 1 to 256: using COM2");
    // The fallback is reported in the log alone; an error message at every start would have to be
    // clicked away.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainWindowTest, ConnectWithoutTheConfiguredPortShowsOnButDoesNotPoll) {
    MainWindow& f = create();
    button("connectButton")->click();
    EXPECT_TRUE(shown(button("disconnectButton")));
    EXPECT_FALSE(shown(button("connectButton")));
    EXPECT_TRUE(f.connected());
    // With no port to open, Connect changes the buttons and the connected state, but no polling
    // may run on a closed port.
    EXPECT_FALSE(f.pollTimer->isActive());
}

TEST_F(MainWindowTest, ConnectPollsFromTheIdentificationAndDisconnectResetsTheIdentity) {
    MainWindow& f = createOnFake();
    button("connectButton")->click();
    // A tick first moves on by one slot: from 30 it comes to slot 31, whose query is *idn?.
    // Connect therefore starts with the identification and not with the measurements.
    EXPECT_EQ(f.controller().cycle().slotCounter, 30);
    step();
    EXPECT_EQ(fakes.source->sent.first(), "*idn?\n");
    EXPECT_EQ(window->model().identity().model, "TEZ-1500-PS");
    EXPECT_EQ(label("modelLabel")->text(), "TEZ-1500-PS");

    // Disconnect clears the identity but leaves the port open, so that a later Connect or another
    // window can use it at once.
    button("disconnectButton")->click();
    EXPECT_EQ(window->model().identity().identification, "Disconnected");
    for (const QString* s :
         {&window->model().identity().maker, &window->model().identity().model,
          &window->model().identity().serialNumber, &window->model().identity().revision,
          &window->model().identity().options})
        EXPECT_EQ(*s, "---");
    EXPECT_EQ(label("modelLabel")->text(), "---");
    EXPECT_TRUE(shown(button("connectButton")));
    EXPECT_FALSE(f.connected());
    EXPECT_TRUE(fakes.source->isOpen());
    const qsizetype sent = fakes.source->sent.size();
    // step() calls tick directly, so this shows that the tick itself sends nothing once
    // disconnected, whatever the timer does.
    step(3);
    EXPECT_EQ(fakes.source->sent.size(), sent) << "no polling after the disconnect";
}

TEST_F(MainWindowTest, OneUnansweredStatusQueryKeepsPollingAndTheThirdInARowDisconnects) {
    MainWindow& f = createOnFake();
    button("connectButton")->click();
    // Stops right after a status query has been sent and answered, so the misses counted below
    // start from none.
    ASSERT_TRUE(stepUntil([&] { return f.controller().cycle().slot == 1; }));
    // From here the status query goes unanswered; everything else answers.
    source.answers["*tez?"] = std::nullopt;
    // Runs whole polling cycles, each ending with the next status query. The single step() first
    // leaves slot 1, as stepUntil would otherwise return at once; the loop also ends on a
    // disconnect, after which slot 1 would not come again.
    const auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            step();
            stepUntil([&] { return f.controller().cycle().slot == 1 || !f.connected(); });
        }
    };
    cycles(2);
    EXPECT_TRUE(shown(button("disconnectButton")));
    EXPECT_TRUE(f.connected());
    // Two queries went unanswered; this answer arrives but is no status word. It counts as the
    // third miss in a row and disconnects.
    source.answers["*tez?"] = "Korvan Z";
    cycles(1);
    EXPECT_TRUE(shown(button("connectButton"))) << "an answer that does not fit is a miss";
    EXPECT_EQ(window->model().identity().identification, "Disconnected");
    EXPECT_EQ(f.linkStatusButton->text(), "source not answering - disconnected");
}

TEST_F(MainWindowTest, AnsweredStatusQueryKeepsPolling) {
    MainWindow& f = createOnFake();
    source.answers["*tez?"] = "9";
    button("connectButton")->click();
    ASSERT_TRUE(stepUntil([] { return shown(button("olPhase1Indicator")); }));
    // The indicator appears in the very tick whose query was answered, so the status query is
    // still the last one sent. The next tick must go on to slot 2, the output state.
    EXPECT_EQ(fakes.source->sent.last(), "*tez?\n");
    step();
    EXPECT_TRUE(f.connected());
    EXPECT_EQ(fakes.source->sent.last(), "outp:stat?\n");
}

TEST_F(MainWindowTest, ALateAnswerIsAStrayAndTheNextQueryWaitsForQuiet) {
    // This pty pair hides the fixture's fake source of the same name; the test itself reads the
    // queries and writes the answers.
    TezPtyPair source(2, &portDir);
    MainWindow& f = connectedAtSlot(3);
    // From slot counter 3 the tick comes to slot 4, the voltage of phase 1.
    f.controller().tick();
    EXPECT_EQ(source.readFor(11), "meas:volt?\n");
    f.controller().tick();
    EXPECT_TRUE(source.readAvailable().isEmpty()) << "no query while one waits";
    // Lets the query run into its time limit without an answer, so that the 230.0V sent next
    // belongs to no waiting query.
    ASSERT_TRUE(tezWaitUntil([&] { return !f.session().command().busy(); }));
    source.write("230.0V\r\n");
    ASSERT_TRUE(tezWaitUntil([] { return window->terminal()->logText().contains("> 230.0V  ("); }));
    EXPECT_TRUE(window->terminal()->logText().contains("stray: no query waiting - not used)"));
    EXPECT_EQ(text("voltage1Field"), "0.000");
    // The unanswered voltage query is not repeated; polling moves on to the current. If the late
    // line had been taken as the answer to this query, it would now stand in the wrong field.
    f.controller().tick();
    EXPECT_EQ(source.readFor(11), "meas:curr?\n");
    source.write("1.250A\r\n");
    ASSERT_TRUE(tezWaitUntil([] { return text("current1Field") == "1.250A"; }));
    EXPECT_EQ(text("voltage1Field"), "0.000");
}

TEST_F(MainWindowTest, LogDecodesStatusSwitchesAndValues) {
    create();
    struct StatusCase {
        const char* answer;
        std::vector<QPushButton*> shown;
    };
    // The order matters: "abc" follows 63, so that keeping the old display means all six
    // indicators, and "0" then clears them. The word is a sum of bits: 9 is 8 + 1 and shows two
    // indicators, 2 shows one and 63 has all six bits set.
    const StatusCase statuses[] = {
        {"9", {button("olPhase1Indicator"), button("ccPhase1Indicator")}},
        {"2", {button("olPhase3Indicator")}},
        {"63",
         {button("ccPhase1Indicator"), button("ccPhase2Indicator"), button("ccPhase3Indicator"),
          button("olPhase1Indicator"), button("olPhase3Indicator"), button("olPhase2Indicator")}},
        // No status word: no answer, the indicators keep what they showed.
        {"abc",
         {button("ccPhase1Indicator"), button("ccPhase2Indicator"), button("ccPhase3Indicator"),
          button("olPhase1Indicator"), button("olPhase3Indicator"), button("olPhase2Indicator")}},
        {"0", {}},
    };
    for (const StatusCase& c : statuses) {
        answer(1, c.answer);
        for (QPushButton* b : {button("ccPhase1Indicator"), button("ccPhase2Indicator"),
                               button("ccPhase3Indicator"), button("olPhase1Indicator"),
                               button("olPhase3Indicator"), button("olPhase2Indicator")}) {
            // Indicators not listed in a case must be hidden, so one left over from the case
            // before is noticed.
            const bool expected = std::find(c.shown.begin(), c.shown.end(), b) != c.shown.end();
            EXPECT_EQ(shown(b), expected) << c.answer << " " << b->objectName().toStdString();
        }
    }

    struct ToggleCase {
        int slot;
        const char* answer;
        QPushButton* on;
        QPushButton* off;
        bool isOn;
    };
    // Slots 2 and 41 both drive the output pair. The first answer has blanks and a line end around
    // the 1, which must not matter. The empty answer in slot 42 follows a 0 and must leave the
    // pair as it was.
    const ToggleCase toggles[] = {
        {2, " 1 \r\n", button("turnOutputOffButton"), button("turnOutputOnButton"), true},
        {41, "0", button("turnOutputOffButton"), button("turnOutputOnButton"), false},
        {42, "1", button("turnPhaseOffButton"), button("turnPhaseOnButton"), true},
        {42, "0", button("turnPhaseOffButton"), button("turnPhaseOnButton"), false},
        {42, "", button("turnPhaseOffButton"), button("turnPhaseOnButton"), false},
        {43, "1", button("turnAuxOffButton"), button("turnAuxOnButton"), true},
        {33, "1", button("turnOpt1OffButton"), button("turnOpt1OnButton"), true},
        {33, "0", button("turnOpt1OffButton"), button("turnOpt1OnButton"), false},
    };
    for (const ToggleCase& c : toggles) {
        answer(c.slot, c.answer);
        EXPECT_EQ(shown(c.on), c.isOn) << c.slot << " " << c.answer;
        EXPECT_EQ(shown(c.off), !c.isOn) << c.slot << " " << c.answer;
    }

    // While a wave runs neither start button may be used; the answer 0 frees them both.
    answer(3, "1");
    EXPECT_FALSE(button("waveOnceButton")->isEnabled() || button("waveLoopButton")->isEnabled());
    answer(3, "0");
    EXPECT_TRUE(button("waveOnceButton")->isEnabled() && button("waveLoopButton")->isEnabled());

    // Eight of the twelve characters remain: 230.0000000V is shown as 230.0000, here without its
    // unit. The large readout must show the same text.
    answer(4, "230.0000000V\r\n");
    EXPECT_EQ(text("voltage1Field"), "230.0000");
    EXPECT_EQ(window->bigMeasures()->findChild<QLineEdit*>("voltage1Field")->text(), "230.0000");
    // The source sends angle and gain without a unit and the field adds it; the gain also loses a
    // digit, from 100.00 to 100.0%.
    answer(38, "120\r\n");
    EXPECT_EQ(text("angleEdit"), "120" + degree);
    answer(39, "100.00");
    EXPECT_EQ(text("gainEdit"), "100.0%");
    // An empty answer is no answer: the field keeps its text, grey.
    answer(34, "230.0V");
    answer(34, "\r\n");
    EXPECT_EQ(text("acVoltageEdit"), "230.0V");
    EXPECT_TRUE(lineEdit("acVoltageEdit")->property("stale").toBool());
    // Slot 29 has no field, so its line goes to the log and nowhere else. A blank line, as in slot
    // 30 next, is not even logged.
    answer(29, "stray");
    EXPECT_EQ(memoLines().last(), "> stray");
    answer(30, " \r\n");
    EXPECT_EQ(memoLines().last(), "> stray");
}

TEST_F(MainWindowTest, TheProgramsOwnLinesAreLoggedButNeverDecoded) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = connectedAtSlot(0);
    // What every display shows: field texts and which buttons are shown and usable.
    auto displays = [&f] {
        // Takes text, visibility and enabled state together, so that a line decoded by mistake
        // shows up whichever kind of widget it changes.
        QStringList state;
        for (QLineEdit* e : f.findChildren<QLineEdit*>())
            state << e->objectName() + "=" + e->text();
        for (QPushButton* b : f.findChildren<QPushButton*>())
            state << b->objectName() + (b->isHidden() ? " hidden" : " shown") +
                         (b->isEnabled() ? "" : " disabled");
        return state;
    };
    const QStringList before = displays();
    const IoDialogHost host = f.ioDialogHost();
    // Goes through each slot from 0 to one past the last parameter, 46 with one phase. The line
    // "1" is the hard case: as an answer in slot 2 it would switch the output buttons, so it must
    // be kept away from the decoder.
    for (int slot = 0; slot <= window->controller().cycle().parameterEnd + 1; ++slot) {
        f.controller().cycle().slot = slot;
        for (const char* line : {"COM2: port closed", "COM2: port opened", "COM2: port opend", "1"})
            host.log(line);
        EXPECT_EQ(displays(), before) << "slot " << slot;
    }
    EXPECT_EQ(memoLines().last(), "> 1");
}

TEST_F(MainWindowTest, OptionsSelectTheLayoutAndOfferTheOptionButtons) {
    MainWindow& f = create();
    // The answer to *opt? sets the layout. "3P" extends the readings to slot 27 and the parameters
    // to slot 63, and enables the fields of phases 2 and 3.
    answer(32, "3P\r\n");
    EXPECT_EQ(window->model().identity().options, "3P");
    EXPECT_EQ(window->controller().cycle().measurementEnd, 27);
    EXPECT_EQ(window->controller().cycle().parameterEnd, 63);
    EXPECT_TRUE(shown(label("settingsPhaseAllLabel")));
    EXPECT_FALSE(shown(label("settingsPhase1Label")));
    for (const char* name : PHASE2_AND_3)
        EXPECT_TRUE(f.findChild<QLineEdit*>(name)->isEnabled()) << name;
    EXPECT_TRUE(f.setpointField(Setting::AcVoltage, 1)->isEnabled() &&
                f.setpointField(Setting::Gain, 3)->isEnabled());
    EXPECT_TRUE(shown(window->bigMeasures()->phase2Label) &&
                shown(window->bigMeasures()->phase3Label));
    EXPECT_EQ(window->bigMeasures()->findChild<QLineEdit*>("reactivePower3Field")->text(), "0.000");
    EXPECT_FALSE(shown(button("switchToRangeX10Button")) || shown(button("turnOpt1OnButton")));

    // Fills a phase 3 reading and a phase 2 setpoint while three phases are active, to see what
    // the return to one phase does with each.
    answer(20, "231.0V");
    answer(59, "240.0");
    answer(32, "CR2,OT1");
    EXPECT_EQ(window->controller().cycle().measurementEnd, 11);
    EXPECT_EQ(window->controller().cycle().parameterEnd, 45);
    EXPECT_TRUE(shown(label("settingsPhase1Label")));
    // The reading is cleared, whereas the setpoint angle below keeps its 240.0 and is merely
    // disabled.
    EXPECT_EQ(text("voltage3Field"), "");
    EXPECT_FALSE(f.measuredField(Quantity::Voltage, 3)->isEnabled());
    EXPECT_EQ(text("angle2Edit"), "240.0" + degree);
    EXPECT_FALSE(f.setpointField(Setting::Angle, 2)->isEnabled());
    // The readout window keeps three columns with the last values.
    EXPECT_TRUE(shown(window->bigMeasures()->phase3Label));
    EXPECT_EQ(window->bigMeasures()->findChild<QLineEdit*>("voltage3Field")->text(), "231.0V");
    // The options bring up one button of each pair, the one that switches on; its partner stays
    // hidden until the state changes.
    EXPECT_TRUE(shown(button("switchToRangeX10Button")));
    EXPECT_FALSE(shown(button("switchToRangeX1Button")));
    EXPECT_TRUE(shown(button("turnOpt1OnButton")));
    EXPECT_FALSE(shown(button("turnOpt1OffButton")));

    // An absent option hides nothing.
    answer(32, "");
    EXPECT_TRUE(shown(button("switchToRangeX10Button")) && shown(button("turnOpt1OnButton")));
}

// The large readout is made on first use: made after the options said
// three-phase, it shows all three phases and the values read so far.
TEST_F(MainWindowTest, ALargeReadoutOpenedLaterShowsEveryPhaseOfAThreePhaseSource) {
    create();
    // The fixture has already made the readout, so it is deleted to return to the state before its
    // first use. The answers that follow must be handled with no readout there.
    delete window->bigMeasures();
    answer(32, "3P");
    answer(20, "231.0V");
    window->bigMeasuresTriggered();
    ASSERT_NE(window->bigMeasures(), nullptr);
    EXPECT_TRUE(shown(window->bigMeasures()->phase2Label) &&
                shown(window->bigMeasures()->phase3Label));
    EXPECT_EQ(window->bigMeasures()->findChild<QLineEdit*>("voltage3Field")->text(), "231.0V");
}

TEST_F(MainWindowTest, IdentificationFillsTheIdentity) {
    create();
    // The line is split at its commas into maker, model, serial number and revision, and the line
    // end is dropped from the last part.
    answer(31, "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08\r\n");
    EXPECT_EQ(window->model().identity().identification,
              "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08");
    EXPECT_EQ(window->model().identity().maker, "Korvan Zedededuro GmbH");
    EXPECT_EQ(window->model().identity().serialNumber, "123456");
    EXPECT_EQ(window->model().identity().revision, "3.08");
    EXPECT_EQ(label("modelLabel")->text(), "TEZ-1500-PS");
    // Without a comma it is no identification: nothing changes.
    answer(31, "TEZ");
    EXPECT_EQ(window->model().identity().model, "TEZ-1500-PS");
    // One comma is enough to count as an identification: "TEZ," gives the maker TEZ and an empty
    // model, which replaces the old one.
    answer(31, "TEZ,");
    EXPECT_EQ(window->model().identity().maker, "TEZ");
    EXPECT_EQ(window->model().identity().model, "");
    EXPECT_EQ(label("modelLabel")->text(), "");
}

TEST_F(MainWindowTest, SetpointKeysQueueTheirCommands) {
    MainWindow& f = create();
    answer(32, "3P");
    struct Case {
        const char* field;
        QString typed;  // empty: keep the read-back text
        QString queued; // empty: nothing is sent and the field is marked
    };
    // These read-backs put texts with units into the fields. Return on an untouched field must
    // send the number alone, so 230.0V becomes SOUR:VOLTAC,230.0.
    answer(34, "230.0V");
    answer(38, "120.0");
    answer(59, "120.0");
    // The cases run in order on one window. The three refused texts in currentEdit come before
    // 2.5, which shows that an accepted value also removes the red mark. A decimal comma is
    // refused rather than cut off, as 12,5 could otherwise be sent as 12.
    const Case cases[] = {
        {"acVoltageEdit", "", "SOUR:VOLTAC,230.0\n"},
        {"acVoltageEdit", "230", "SOUR:VOLTAC,230\n"},
        {"currentEdit", "12,5", ""},
        {"currentEdit", "abc", ""},
        {"currentEdit", " ", ""},
        {"currentEdit", "2.5", "SOUR:CURR,2.5\n"},
        {"gain3Edit", "55.5", "WAVE:GAIN3,55.5\n"},
        {"angleEdit", "", "SOUR:PHAS,120.0\n"},
        {"angle2Edit", "", "SOUR2:PHAS,120.0\n"},
        {"current1Edit", "2,5 A", ""},
        {"current1Edit", "2.5 A", "SOUR1:CURR,2.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + (" " + c.typed).toStdString());
        QLineEdit* e = f.findChild<QLineEdit*>(c.field);
        if (!c.typed.isEmpty())
            e->setText(c.typed);
        const QString shown = e->text();
        // Empties the queue so that what is found after the key press comes from this case and not
        // from the one before.
        window->controller().dropPanelCommands();
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(e->text(), shown) << "the field keeps what the operator sees";
        EXPECT_EQ(!pendingCommands().isEmpty(), !c.queued.isEmpty());
        EXPECT_EQ(pendingCommand(), c.queued);
        // A refused text queues nothing, explains itself in the tool tip and turns red; an
        // accepted one has neither tool tip nor red. Both marks must agree with the queue.
        EXPECT_EQ(e->toolTip().isEmpty(), !c.queued.isEmpty()) << e->toolTip().toStdString();
        EXPECT_EQ(e->styleSheet().contains("red"), c.queued.isEmpty());
    }

    // Other keys queue nothing; the per-phase frequencies are displays.
    window->controller().dropPanelCommands();
    // A plain letter must not send what is in the field so far, and Return on a read-only
    // frequency must send nothing either.
    QTest::keyClick(f.setpointField(Setting::AcVoltage, ALL_PHASES), Qt::Key_A);
    QTest::keyClick(f.setpointField(Setting::Frequency, 1), Qt::Key_Return);
    EXPECT_TRUE(pendingCommands().isEmpty());
    EXPECT_TRUE(f.setpointField(Setting::Frequency, 1)->isReadOnly());
}

TEST_F(MainWindowTest, AReadBackNeverOverwritesAFieldTheOperatorIsEditing) {
    MainWindow& f = create();
    f.show();
    // The window must be shown and active, as a field takes the keyboard focus only then.
    QApplication::setActiveWindow(&f);
    QLineEdit* ac = f.setpointField(Setting::AcVoltage, ALL_PHASES);
    struct Case {
        bool focused;
        const char* typed; // typed by key before the read-back
        QString shown;     // after the read-back "230.0V"
    };
    const Case cases[] = {
        {true, "24", "24"},      // editing: kept
        {true, "", "230.0V"},    // focused but untouched
        {false, "24", "230.0V"}, // typed, then left the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focused ? "focused " : "") + c.typed);
        // Each case starts with the focus elsewhere, so that the read-back 1.0V is accepted and
        // gives the field a known text. Otherwise the edit from the case before could still hold
        // it.
        f.setpointField(Setting::Current, ALL_PHASES)->setFocus();
        answer(34, "1.0V");
        ac->setFocus();
        // Selects all the text, so the keys typed next replace it instead of being added to 1.0V.
        // Selecting alone does not count as editing.
        QTest::keyClick(ac, Qt::Key_A, Qt::ControlModifier);
        if (*c.typed)
            QTest::keyClicks(ac, c.typed);
        if (!c.focused)
            f.setpointField(Setting::Current, ALL_PHASES)->setFocus();
        answer(34, "230.0V");
        EXPECT_EQ(ac->text(), c.shown);
    }
    // Once sent, the read-back of the accepted value shows again.
    ac->setFocus();
    QTest::keyClick(ac, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ac, "24");
    // Return ends the editing although the focus stays in the field. From then on read-backs are
    // shown again, here 24.00V in place of the typed 24.
    QTest::keyClick(ac, Qt::Key_Return);
    EXPECT_EQ(pendingCommand(), "SOUR:VOLTAC,24\n");
    answer(34, "24.00V");
    EXPECT_EQ(ac->text(), "24.00V");
}

TEST_F(MainWindowTest, DegreeSignGoesOnTheWireAsOneWindows1252Byte) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = create();
    answer(32, "3P");
    // Queued before Connect, so this also shows that connecting does not empty the queue.
    f.controller().queuePanelCommand(QString("SOUR2:PHAS,120.0") + QChar(0xB0) + "\n");
    button("connectButton")->click();
    f.pollTimer->stop();
    // The next tick then comes to the slot in which the panel's commands are sent.
    f.controller().cycle().slotCounter = 28;
    f.controller().tick();
    // The line has 18 bytes: 16 up to 120.0, one for the degree sign and one for the line end. In
    // UTF-8 the degree sign would take two bytes and the source would get 19.
    EXPECT_EQ(source.readFor(18), QByteArray("SOUR2:PHAS,120.0\xB0\n"));
}

TEST_F(MainWindowTest, ButtonsQueueTheirCommandsAndSwitchTheirPairs) {
    MainWindow& f = create();
    // Once and Loop take the wave number from this field, which gives the ",3" at the end of their
    // commands.
    lineEdit("waveNumberEdit")->setText("3");
    struct Case {
        QPushButton* button;
        const char* queued;
    };
    const Case cases[] = {
        {button("turnOutputOnButton"), "OUTP,1\n"},
        {button("turnOutputOffButton"), "OUTP,0\n"},
        {button("turnAuxOnButton"), "OUTP:AUX,1\n"},
        {button("turnAuxOffButton"), "OUTP:AUX,0\n"},
        {button("turnPhaseOnButton"), "OUTP:PHASON,1\n"},
        {button("turnPhaseOffButton"), "OUTP:PHASON,0\n"},
        {button("turnOpt1OnButton"), "OUTP:OT1,1\n"},
        {button("turnOpt1OffButton"), "OUTP:OT1,0\n"},
        {button("switchToRangeX10Button"), "SOUR:CURRRNG,1\n"},
        {button("switchToRangeX1Button"), "SOUR:CURRRNG,0\n"},
        {button("ipClearButton"), "SOUR:CURRCLR\n"},
        {button("keyPanelLockButton"), "SYST:RWL\n"},
        {button("keyPanelReleaseButton"), "SYST:LOC\n"},
        {button("refreshButton"), "*idn?\n"},
        {button("waveStopButton"), "WAVE:STOP\n"},
        {button("waveOnceButton"), "WAVE:ONCE,3\n"},
        {button("waveLoopButton"), "WAVE:LOOP,3\n"},
    };
    for (const Case& c : cases) {
        window->controller().dropPanelCommands();
        c.button->show();
        // click() does nothing on a disabled button. Earlier cases disable some: starting a wave
        // with Once also locks Loop, which is the next in the table.
        c.button->setEnabled(true);
        c.button->click();
        EXPECT_FALSE(pendingCommands().isEmpty()) << c.queued;
        EXPECT_EQ(pendingCommand(), c.queued);
    }

    button("turnOpt1OnButton")->click();
    EXPECT_TRUE(shown(button("turnOpt1OffButton")) && !shown(button("turnOpt1OnButton")));
    button("switchToRangeX10Button")->click();
    EXPECT_TRUE(shown(button("switchToRangeX1Button")) && !shown(button("switchToRangeX10Button")));
    // The two key-panel buttons lie on top of each other, so the one pressed must be both hidden
    // and disabled to leave the other within reach.
    button("keyPanelLockButton")->click();
    EXPECT_TRUE(shown(button("keyPanelReleaseButton")) &&
                button("keyPanelReleaseButton")->isEnabled());
    EXPECT_TRUE(!shown(button("keyPanelLockButton")) && !button("keyPanelLockButton")->isEnabled());
    button("waveOnceButton")->click();
    EXPECT_FALSE(button("waveOnceButton")->isEnabled() || button("waveLoopButton")->isEnabled());
    // Stop is what gives the start buttons back here; no answer from the source is needed for it.
    button("waveStopButton")->click();
    EXPECT_TRUE(button("waveOnceButton")->isEnabled() && button("waveLoopButton")->isEnabled());

    button("turnIpAutoOnButton")->click();
    EXPECT_TRUE(f.ipAutoTimer->isActive());
    EXPECT_TRUE(shown(button("turnIpAutoOffButton")) && !shown(button("turnIpAutoOnButton")));
    // Cleared first, so that the flag found afterwards was surely set by the tick. The tick sends
    // nothing itself; it leaves a mark for the polling cycle, which keeps the order of queries on
    // the wire.
    window->controller().cycle().peakClearPending = false;
    f.ipAutoTick();
    EXPECT_TRUE(window->controller().cycle().peakClearPending);
    button("turnIpAutoOffButton")->click();
    EXPECT_FALSE(f.ipAutoTimer->isActive());
    EXPECT_TRUE(shown(button("turnIpAutoOnButton")));
}

TEST_F(MainWindowTest, TestAutomationDisconnectsBeforeItsWindowOpens) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = create();
    button("connectButton")->click();
    answer(31, "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08");
    // Set inside the callback and checked at the end, since the checks in there would pass
    // unnoticed if no window had opened.
    bool seen = false;
    whenModalOpens([&](QWidget* modal) {
        seen = true;
        EXPECT_NE(qobject_cast<TestWindow*>(modal), nullptr);
        // The disconnect must be complete by the time the window is up, because test runs use the
        // same port and polling would mix with their commands.
        EXPECT_FALSE(f.pollTimer->isActive());
        EXPECT_EQ(window->model().identity().identification, "Disconnected");
        EXPECT_EQ(window->model().identity().model, "---");
        // What the window's runs are recorded with: the source last
        // identified, not "Disconnected".
        EXPECT_EQ(window->model().lastIdentity().model, "TEZ-1500-PS");
    });
    f.findChild<QAction*>("testWindowAction")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(f.findChild<TestWindow*>(), nullptr) << "deleted after it closed";
    EXPECT_TRUE(shown(button("connectButton")));
}

TEST_F(MainWindowTest, TestWindowFindsTheRunStateItsLastOpeningLeft) {
    MainWindow& f = create();
    // Starts at a value that neither opening sets, so a callback that never ran can't pass for a
    // kept variable.
    double seen = -1.0;
    // The test window is deleted when it closes, so the 7.5 must be held outside it and handed to
    // the next one.
    whenModalOpens([](QWidget* modal) {
        qobject_cast<TestWindow*>(modal)->engine().state().userVariable(1) = 7.5;
    });
    f.findChild<QAction*>("testWindowAction")->trigger();
    whenModalOpens([&](QWidget* modal) {
        seen = qobject_cast<TestWindow*>(modal)->engine().state().userVariable(1);
    });
    f.findChild<QAction*>("testWindowAction")->trigger();
    EXPECT_DOUBLE_EQ(seen, 7.5);
}

TEST_F(MainWindowTest, StatesKeepsPollingAndEnablesStoreAndRecallWhileConnected) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = create();
    // Opens the window once without and once with a connection. Its store and recall controls
    // follow the connection, and polling goes on beneath the modal window, unlike for the test
    // window, which ends it.
    for (const bool connected : {false, true}) {
        if (connected)
            button("connectButton")->click();
        bool seen = false;
        whenModalOpens([&](QWidget* modal) {
            seen = true;
            auto* statesWindow = qobject_cast<StatesWindow*>(modal);
            ASSERT_NE(statesWindow, nullptr);
            for (QWidget* w : std::initializer_list<QWidget*>{
                     statesWindow->recallStateButton, statesWindow->saveStateButton,
                     statesWindow->recallState0Button, statesWindow->stateNumberEdit})
                EXPECT_EQ(w->isEnabled(), connected);
            EXPECT_EQ(f.pollTimer->isActive(), connected);
        });
        f.findChild<QAction*>("statesAction")->trigger();
        EXPECT_TRUE(seen);
        // The window must be gone after closing, or each opening would leave one more child
        // behind.
        EXPECT_EQ(f.findChild<StatesWindow*>(), nullptr);
    }
}

TEST_F(MainWindowTest, EveryMenuEntryShowsItsWindow) {
    struct Entry {
        const char* action;
        const char* window;
        bool modal;
    };
    const Entry entries[] = {
        {"bigMeasuresAction", "bigMeasuresWindow", false},
        {"testWindowAction", "testWindow", true},
        {"historyAction", "historyWindow", true},
        {"sequenceTableAction", "sequenceWindow", true},
        {"ioConfigAction", "ioConfigDialog", true},
        {"stationAction", "stationDialog", true},
        {"terminalAction", "terminalWindow", false},
        {"statesAction", "statesWindow", true},
        {"deviceInfoAction", "deviceInfoWindow", true},
        {"aboutAction", "aboutWindow", true},
        {"trendAction", "trendWindow", false},
    };
    MainWindow& f = create();
    // Every entry that opens something is in the table.
    QStringList menuEntries;
    // Goes down into submenus and skips separators. It is a std::function because the lambda has
    // to call itself by name.
    std::function<void(QWidget*)> collect = [&](QWidget* menu) {
        for (QAction* a : menu->actions())
            if (a->menu())
                collect(a->menu());
            else if (!a->isSeparator())
                menuEntries << a->objectName();
    };
    collect(f.mainMenu);
    QStringList tableEntries;
    for (const Entry& e : entries)
        tableEntries << e.action;
    menuEntries.sort();
    tableEntries.sort();
    // Both lists are sorted, so the order in the menu is free, but a new entry must also be added
    // to the table or this fails.
    EXPECT_EQ(menuEntries, tableEntries);

    for (const Entry& e : entries) {
        SCOPED_TRACE(e.action);
        QString shownWindow;
        if (e.modal)
            whenModalOpens([&](QWidget* modal) { shownWindow = modal->objectName(); });
        // For a modal window this returns after the callback has noted its name and closed it. The
        // others are still open at this point and are looked up among the visible top-level
        // windows.
        f.findChild<QAction*>(e.action)->trigger();
        if (!e.modal)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == e.window)
                    shownWindow = w->objectName();
        EXPECT_EQ(shownWindow, e.window);
    }
}

TEST_F(MainWindowTest, ModalWindowsOpenAboveTheStayOnTopTerminalInsideTheScreen) {
    MainWindow& f = create();
    f.show();
    f.findChild<QAction*>("terminalAction")->trigger();
    // The area without task bars or docks. The frame with its title bar has to fit in there, not
    // just the window's contents.
    const QRect free = f.screen()->availableGeometry();
    for (const char* action : {"statesAction", "ioConfigAction", "deviceInfoAction"}) {
        SCOPED_TRACE(action);
        bool onTop = false;
        QRect frame;
        whenModalOpens([&](QWidget* modal) {
            // Without this flag the terminal, which stays on top, could cover a modal window that
            // blocks the rest of the program. Flag and frame are read here because the window is
            // gone once trigger returns.
            onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            frame = modal->frameGeometry();
        });
        f.findChild<QAction*>(action)->trigger();
        EXPECT_TRUE(onTop);
        EXPECT_TRUE(free.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " in " << free.width() << "x" << free.height();
    }
}

TEST_F(MainWindowTest, StatesWindowKeepsItsOwnFontUnderTheMainWindowsStyle) {
    MainWindow& f = create();
    int labelPoints = 0;
    int buttonPoints = 0;
    whenModalOpens([&](QWidget* modal) {
        auto* statesWindow = qobject_cast<StatesWindow*>(modal);
        // A style set on the main window passes down to its child windows; the fonts of the label
        // and the button must come out at 14 points all the same.
        labelPoints = statesWindow->stateNumberLabel->font().pointSize();
        buttonPoints = statesWindow->saveStateButton->font().pointSize();
    });
    f.findChild<QAction*>("statesAction")->trigger();
    EXPECT_EQ(labelPoints, 14);
    EXPECT_EQ(buttonPoints, 14);
}

TEST_F(MainWindowTest, BigMeasuresFitsTheScreenAndItsTextScalesWithTheWindow) {
    MainWindow& f = create();
    f.findChild<QAction*>("bigMeasuresAction")->trigger();
    BigMeasuresWindow& big = *window->bigMeasures();
    const QRect free = big.screen()->availableGeometry();
    // Checks that each visible field lies inside the window, and reports the first one that does
    // not with its position and the window size.
    auto fieldsInside = [&big] {
        for (QLineEdit* e : big.findChildren<QLineEdit*>())
            if (e->isVisible() && !big.rect().contains(e->geometry())) {
                ADD_FAILURE() << e->objectName().toStdString() << " at " << e->geometry().bottom()
                              << "," << e->geometry().right() << " in " << big.width() << "x"
                              << big.height();
                return false;
            }
        return true;
    };
    for (bool threePhase : {false, true}) {
        SCOPED_TRACE(threePhase ? "three phases" : "one phase");
        if (threePhase) {
            answer(32, "3P");
            // The three-phase answer brings in more columns, so the window is fitted to its
            // contents again before it is measured.
            big.fitToContent();
        }
        QApplication::processEvents();
        EXPECT_TRUE(free.contains(big.frameGeometry()));
        EXPECT_LE(big.minimumHeight(), 300);
        EXPECT_LE(big.textPixels(), 83);
        EXPECT_TRUE(fieldsInside());
        // The text size of the fitted window is the reference for both resizes below.
        const int fitted = big.textPixels();
        big.resize(big.size() / 2);
        QApplication::processEvents();
        EXPECT_LT(big.textPixels(), fitted);
        EXPECT_TRUE(fieldsInside());
        // Three times the halved size is one and a half times the fitted one, so the text must end
        // up larger than it was at the start.
        big.resize(big.size() * 3);
        QApplication::processEvents();
        EXPECT_GT(big.textPixels(), fitted);
        EXPECT_TRUE(fieldsInside());
    }
}

TEST_F(MainWindowTest, MeasuresBigShowsTheSameWindowAgain) {
    MainWindow& f = create();
    BigMeasuresWindow* big = window->bigMeasures();
    f.findChild<QAction*>("bigMeasuresAction")->trigger();
    f.findChild<QAction*>("bigMeasuresAction")->trigger();
    // The action must show the existing window again; a second one would lose its place and leave
    // the first without updates.
    EXPECT_EQ(window->bigMeasures(), big);
    EXPECT_TRUE(window->bigMeasures()->isVisible());
    f.findChild<QAction*>("terminalAction")->trigger();
    EXPECT_TRUE(window->terminal()->isVisible());
    // Closing hides the terminal but keeps the object, so its log goes on and terminal() stays
    // valid.
    window->terminal()->closeButton->click();
    EXPECT_FALSE(window->terminal()->isVisible());
}

TEST_F(MainWindowTest, ReceivedLinesReachTheTestEngineWhileItsWindowExists) {
    TezPtyPair source(2, &portDir);
    TezPtyPair meter(3, &portDir);
    MainWindow& f = create();
    f.sourcePort->setOpen(true);
    f.instrumentPort->setOpen(true);
    // Slot 4 is the voltage of phase 1, so a meter line wrongly taken as a polling answer would
    // appear in voltage1Field and be caught by the last check.
    f.controller().cycle().slot = 4;
    TestWindow testWindow(f.controller(), &f);
    // A query step that reports its answer as it came, waiting for it.
    testWindow.stepGrid->setCells(COL_COMMAND, 1, "EXTMEAS?");
    testWindow.stepGrid->setCells(COL_SHOW, 1, "2");
    testWindow.startClicked();
    // Runs one tick by hand to start the query step, then pauses so that the run goes no further.
    // The answer that comes in during the pause must still complete the step.
    testWindow.runTick();
    testWindow.pauseClicked();
    // The step sends its own command to the source and READ? to the meter, whose reply then counts
    // as the result.
    EXPECT_EQ(source.readFor(9), "EXTMEAS?\n");
    EXPECT_EQ(meter.readFor(6), "READ?\n");
    meter.write("+2.30123E+02\r\n");
    // The grid counts its heading as a row, so two rows mean one result. Its text keeps the line
    // end, as the step shows answers the way they came.
    ASSERT_TRUE(tezWaitUntil([&] { return testWindow.resultGrid->gridRowCount() == 2; }));
    EXPECT_EQ(testWindow.resultGrid->cells(3, 1), "+2.30123E+02\r\n");
    EXPECT_EQ(text("voltage1Field"), "0.000") << "a meter's line is no polling answer";
}

TEST_F(MainWindowTest, APortTypedInTheIoDialogLeavesTheSettingsSavableAtQuit) {
    TezPtyPair source(2, &portDir);
    MainWindow& f = create();
    whenModalOpens([&](QWidget* modal) {
        auto* ioConfigDialog = qobject_cast<IoConfigDialog*>(modal);
        // A bare number that matches no port in the list is refused: the box returns to COM2 and
        // one error is recorded. The settings must keep "2", which can still be saved.
        ioConfigDialog->portCombo->setEditText("5");
        QTest::keyClick(ioConfigDialog->portCombo->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(ioConfigDialog->portCombo->currentText(), "COM2");
    });
    f.findChild<QAction*>("ioConfigAction")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(window->session().settings.port, "2");
    button("quitButton")->click();
    // Still the one message from the dialog, so saving at quit has raised no second one.
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    loadSettingsFile(userSettingsFile(), window->session().settings);
    EXPECT_EQ(window->session().settings.port, "2");
}

TEST_F(MainWindowTest, QuitSavesTheSettingsAndAFailedSaveIsReported) {
    MainWindow& f = create();
    window->session().settings.port = "4";
    button("quitButton")->click();
    // Reads the file back, which shows that the value was really written and not just kept in
    // memory.
    loadSettingsFile(userSettingsFile(), window->session().settings);
    EXPECT_EQ(window->session().settings.port, "4");

    // The settings hold the port as text, but saving needs a number. "COM4" can't be converted, so
    // closing must report this instead of losing the settings in silence.
    window->session().settings.port = "COM4";
    f.close();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "'COM4' is not a valid integer value");
}

} // namespace
