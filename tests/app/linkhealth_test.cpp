// Connection health of the main window: the status bar, grey values when
// polling stops, an unplugged or missing port watched until it returns, one
// note for a send on a closed port, answers that do not fit their slot.
#include "mainwindow_fixture.h"

#include "comport.h"
#include "linkstatus.h"
#include "simprocess.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Checks how the main window reports a link that fails, returns or answers out of turn, as seen in
// the status button, the "stale" property of the fields and the terminal log. The helpers read the
// global window, so a test must first call create, createOnFake or connectedAtSlot. Where a test
// steps the controller itself, it stops the polling timer first so that no extra tick comes
// between its checks. Fake links serve to inject a failure at an exact moment, pty pairs let the
// test play the source, and simulator processes stand for whole devices that fall silent, get
// swapped or answer slowly.
QString statusText() {
    return window->linkStatusButton->text();
}

// A field whose property was never set counts as fresh, because an invalid QVariant converts to
// false. The name must belong to an existing QLineEdit, as the pointer is used unchecked.
bool stale(const char* field) {
    return window->findChild<QLineEdit*>(field)->property("stale").toBool();
}

// Searches the whole log of the present window, so a match may also come from an earlier step of
// the same test.
bool transcriptHas(const QString& text) {
    return window->terminal()->logText().contains(text);
}

TEST_F(MainWindowTest, AnUnpluggedSourceIsShownAndReconnectedWithReadBackFirst) {
    MainWindow& f = createOnFake();
    // The timers are armed as in the program; the test never lets them fire.
    f.controller().setTimersEnabled(true);
    button("connectButton")->click();
    // Connect has armed the timer; from here on only step() may tick, because it also advances the
    // clock and lets the fake source answer.
    f.pollTimer->stop();
    ASSERT_TRUE(stepUntil([] { return text("voltage1Field") == "230.0V"; }));
    EXPECT_FALSE(stale("voltage1Field"));
    EXPECT_TRUE(statusText().contains("polling")) << statusText().toStdString();
    // Taken before the loss, to compare with the read-back after the reconnect.
    const QString acVoltage = text("acVoltageEdit");

    // A setpoint the operator left pending must not reach the source later.
    window->controller().queuePanelCommand("SOUR:VOLTAC,99.0\n");
    // Set before the hang-up: the window reacts inside hangUp(), and the next watch tick must
    // still find the port failing.
    fakes.source->openProblem = "FAKE is gone";
    fakes.source->openWaitingHelps = true;
    fakes.source->hangUp();
    EXPECT_TRUE(statusText().startsWith(unpluggedText("2"))) << statusText().toStdString();
    // The time varies from run to run, so only its form is checked, such as "last reading
    // 12:34:56" at the very end of the text.
    EXPECT_TRUE(
        statusText().contains(QRegularExpression(" \u00b7 last reading \\d\\d:\\d\\d:\\d\\d$")))
        << statusText().toStdString();
    EXPECT_FALSE(f.connected());
    EXPECT_FALSE(f.pollTimer->isActive());
    EXPECT_TRUE(f.portWatchTimer->isActive());
    EXPECT_EQ(f.portWatchTimer->interval(), 1000);
    // Everything that shows the source's state, not only the measured values.
    for (const char* field : {"voltage1Field", "voltage3Field", "acVoltageEdit", "gainEdit"})
        EXPECT_TRUE(stale(field)) << field;
    EXPECT_TRUE(button("turnOutputOnButton")->property("stale").toBool());
    EXPECT_TRUE(transcriptHas(unpluggedText("2")));
    // The unplugging has emptied the queue; otherwise the 99.0 would go out after the reconnect,
    // when nobody expects it.
    EXPECT_TRUE(pendingCommands().isEmpty());

    f.controller().portWatchTick(); // still gone: keeps watching
    EXPECT_TRUE(f.portWatchTimer->isActive());
    EXPECT_FALSE(fakes.source->isOpen());

    // From here the port can be opened again, and one watch tick must reopen it and restart the
    // polling without another click on Connect.
    fakes.source->openProblem.clear();
    f.controller().portWatchTick();
    EXPECT_TRUE(f.pollTimer->isActive());
    f.pollTimer->stop();
    EXPECT_TRUE(f.connected());
    EXPECT_FALSE(f.portWatchTimer->isActive());
    // The count before the step is the index of the next query sent. value() gives an empty entry
    // if nothing was sent, so the comparison fails instead of reading past the end.
    const qsizetype sent = fakes.source->sent.size();
    step();
    EXPECT_EQ(fakes.source->sent.value(sent), "*idn?\n") << "a fresh connect: identification first";
    ASSERT_TRUE(stepUntil([] { return !stale("voltage1Field") && !stale("acVoltageEdit"); }));
    EXPECT_EQ(text("acVoltageEdit"), acVoltage);
    EXPECT_FALSE(fakes.source->sent.contains("SOUR:VOLTAC,99.0\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// COM2's link moves to another source: polling follows it when the old one
// falls silent, and after a hang-up the watch opens the new target.
TEST_F(MainWindowTest, APortThatComesBackAsAnotherDeviceIsPolledThere) {
    SimProcessOptions optionsA;
    optionsA.portDir = portDir.path().toStdString();
    SimProcess simA(optionsA);
    ASSERT_TRUE(simA.running()) << simA.error();
    SimProcessOptions optionsB;
    optionsB.meterCom = 0;
    // A is recognised by the serial number 123456 below, so B must carry a different one.
    optionsB.extraArgs = {"--serial", "777"};
    SimProcess simB(optionsB);
    ASSERT_TRUE(simB.running()) << simB.error();
    // Follows the links down to the real device file, the form in which the log names the old and
    // the new device.
    const auto deviceOf = [](const SimProcess& sim) {
        return QFileInfo(QString::fromStdString(sim.sourcePath())).canonicalFilePath();
    };
    // Skips the eight characters of "answers=" and reads the digits after them, so "answers=12"
    // gives 12.
    const auto answersOf = [](SimProcess& sim) {
        const std::string stats = sim.command("stats");
        return std::atoi(stats.c_str() + stats.find("answers=") + 8);
    };

    const QString deviceA = deviceOf(simA);
    const QString deviceB = deviceOf(simB);
    MainWindow& f = create();
    button("connectButton")->click();
    ASSERT_TRUE(pollUntil([] { return window->model().identity().serialNumber == "123456"; }));

    ASSERT_EQ(simA.command("drop 1"), "ok");
    portDir.link(2, deviceB);
    ASSERT_TRUE(pollUntil([] { return transcriptHas("COM2: now "); }));
    EXPECT_TRUE(transcriptHas("COM2: now " + deviceB + " (was " + deviceA + ")"))
        << window->terminal()->logText().toStdString() << deviceA.toStdString();
    // The log line shows that the change was noticed; several answers counted by B show that the
    // queries really go there.
    ASSERT_TRUE(pollUntil([&] { return answersOf(simB) >= 3; }));
    EXPECT_TRUE(f.connected());

    // Lets A answer again before COM2 points back to it, as "drop 1" had silenced it.
    ASSERT_EQ(simA.command("clear"), "ok");
    ASSERT_EQ(simB.command("hangup"), "ok");
    ASSERT_TRUE(tezWaitUntil([] { return statusText().startsWith(unpluggedText("2")); }));
    portDir.link(2, deviceA);
    // Ticks the watch in each round of the wait instead of relying on its 1000 ms timer.
    ASSERT_TRUE(tezWaitUntil([&] {
        f.controller().portWatchTick();
        return f.pollTimer->isActive();
    }));
    ASSERT_TRUE(pollUntil([] { return window->model().identity().serialNumber == "123456"; }));
    ASSERT_TRUE(pollUntil([] { return !stale("acVoltageEdit"); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, AMissingPortIsWatchedAndConnectedOnceItExists) {
    MainWindow& f = create();
    EXPECT_FALSE(f.sourcePort->open());
    button("connectButton")->click();
    // Connected stays true for a port that was missing at Connect, while an unplugged one makes it
    // false; the watch runs in both cases.
    EXPECT_TRUE(f.connected());
    EXPECT_FALSE(f.pollTimer->isActive());
    EXPECT_TRUE(f.portWatchTimer->isActive());
    EXPECT_TRUE(statusText().startsWith("COM2: cannot open")) << statusText().toStdString();
    f.controller().portWatchTick();
    EXPECT_FALSE(f.pollTimer->isActive());

    TezPtyPair pty(2, &portDir);
    f.controller().portWatchTick();
    EXPECT_TRUE(f.sourcePort->open());
    EXPECT_TRUE(f.pollTimer->isActive());
    EXPECT_FALSE(f.portWatchTimer->isActive());
    f.pollTimer->stop();
    f.controller().tick();
    // Identification first, then the parameters: a fresh connect.
    EXPECT_EQ(pty.readFor(6), "*idn?\n");
    pty.write("Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08\r\n");
    // A tick sends nothing while a query is still waiting, so the answer must be taken in before
    // *opt? can follow.
    ASSERT_TRUE(tezWaitUntil([&] { return !f.session().command().busy(); }));
    f.controller().tick();
    EXPECT_EQ(pty.readFor(6), "*opt?\n");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, PortsThatCannotBeOpenedSaySoInTheWindow) {
    QFile regular(portDir.path() + "/file");
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    ASSERT_TRUE(QDir(portDir.path()).mkdir("directory"));
    // A plain file, a directory and a link to nothing fail to open in different ways but must give
    // the same message.
    for (const char* target : {"file", "directory", "nothing"}) {
        portDir.link(2, portDir.path() + '/' + target);
        MainWindow& f = create();
        button("connectButton")->click();
        EXPECT_FALSE(f.pollTimer->isActive());
        EXPECT_TRUE(statusText().startsWith("COM2: cannot open")) << target;
        EXPECT_TRUE(transcriptHas("COM2: cannot open")) << target;
        owned.reset();
        window = nullptr;
        QFile::remove(portDir.path() + "/COM2");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, ASendOnAClosedPortGivesOneNoteAndADisconnect) {
    TezPtyPair pty(2, &portDir);
    MainWindow& f = create();
    button("connectButton")->click();
    // Closes the port beneath the running polling, so the failure shows up at the next send and
    // not as a hang-up.
    f.sourcePort->setOpen(false);
    // Ticks already due when the first one fails.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(f.pollTimer, "timeout", Qt::DirectConnection));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(f.connected());
    EXPECT_TRUE(shown(button("connectButton")));
    EXPECT_EQ(statusText(), "COM2: Port not open - disconnected");
    // Five timeouts were delivered, yet the first one disconnects and the other four must add no
    // further note.
    EXPECT_EQ(window->terminal()->logText().count("Port not open"), 1);
    EXPECT_TRUE(stale("voltage1Field"));

    // After the port is open again (as the I/O dialog does), Connect works.
    f.sourcePort->setOpen(true);
    button("connectButton")->click();
    EXPECT_TRUE(f.pollTimer->isActive());
}

TEST_F(MainWindowTest, AnAnswerThatDoesNotFitItsSlotIsLoggedAndNotShown) {
    TezPtyPair pty(2, &portDir);
    MainWindow& f = connectedAtSlot(0);
    answer(12, "230.1V");
    answer(12, "529.2VA"); // phase 1 VA arriving in the phase 2 voltage slot
    EXPECT_EQ(text("voltage2Field"), "230.1V");
    const QString powerFactor = text("powerFactor2Field");
    answer(17, "230.1V"); // phase 2 voltage in the power factor slot
    EXPECT_EQ(text("powerFactor2Field"), powerFactor);
    // The line is checked in two pieces, because what stands between the opening bracket and
    // "stray" is not fixed here.
    EXPECT_TRUE(transcriptHas("> 529.2VA  ("));
    EXPECT_TRUE(transcriptHas(" stray: does not fit meas2:volt? - not used)"));
    const QString acVoltage = text("acVoltageEdit");
    answer(34, "50.00Hz");
    EXPECT_EQ(text("acVoltageEdit"), acVoltage);
    (void)f;
}

TEST_F(MainWindowTest, ASlowSourceNeverFillsTheWrongField) {
    SimProcessOptions options;
    options.portDir = portDir.path().toStdString();
    options.extraArgs = {"--delay", "300"};
    SimProcess sim(options);
    ASSERT_TRUE(sim.running()) << sim.error();
    MainWindow& f = create();
    button("connectButton")->click();
    // The polling timer runs freely here, so queries and late answers mix as they would in use.
    ASSERT_TRUE(tezWaitUntil(
        [&] { return f.statusBar()->currentMessage().startsWith("source answers late (about"); }));
    for (int phase = 1; phase <= 3; ++phase) {
        const QString v = f.measuredField(Quantity::Voltage, phase)->text();
        // Allowed are an empty field, the starting 0.000 or a text ending in V; an apparent power
        // such as 529.2VA ends in A and fails.
        EXPECT_TRUE(v.isEmpty() || v == "0.000" || (v.endsWith('V') && !v.endsWith("VA")))
            << v.toStdString();
        const QString pf = f.measuredField(Quantity::PowerFactor, phase)->text();
        EXPECT_FALSE(pf.contains('V') || pf.contains('A')) << pf.toStdString();
    }
}

} // namespace
