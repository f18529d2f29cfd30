// The state window: its store and recall commands over serial and GPIB and
// its controls while the main window is not connected.
#include "stateswindow.h"

#include "gpibgate.h"
#include "mainwindowhost.h"
#include "toolsfixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

class States : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        form = std::make_unique<StatesWindow>(controller);
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->recallStateButton, form->saveStateButton,
                                             form->recallState0Button, form->stateNumberEdit})
            w->setEnabled(true);
    }
    void TearDown() override {
        form.reset();
        ToolsTest::TearDown();
    }

    std::unique_ptr<StatesWindow> form;
};

struct Press {
    const char* number;
    // A pointer to member lets the static table name a button before any form exists.
    QPushButton* StatesWindow::*button;
    const char* sent;
};
// The number goes out as typed, so an empty field gives "*SAV,". Recall 0 ignores the field: with
// "7" in it the command is still "*RCL,0".
const Press presses[] = {
    {"3", &StatesWindow::saveStateButton, "*SAV,3\n"},
    {"", &StatesWindow::saveStateButton, "*SAV,\n"},
    {"12", &StatesWindow::recallStateButton, "*RCL,12\n"},
    {"7", &StatesWindow::recallState0Button, "*RCL,0\n"},
    {"", &StatesWindow::recallState0Button, "*RCL,0\n"},
};

TEST_F(States, EachButtonSendsItsCommandOverSerial) {
    PtyCommandPort source(session, ports);
    for (const Press& p : presses) {
        form->stateNumberEdit->setText(p.number);
        (form.get()->*p.button)->click();
        EXPECT_EQ(source.line.readFor(static_cast<int>(qstrlen(p.sent))), p.sent);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();

    // A port that cannot be opened again: nothing is sent.
    source.port.setOpen(false);
    // The fixture links this port number to a path that does not exist, so the press cannot reopen
    // the port and reports exactly one error.
    source.port.setPort(PORT_NUMBER_DEFAULT);
    form->saveStateButton->click();
    EXPECT_EQ(errors, QStringList{"Port not open"});
}

TEST_F(States, OverGpibEachPressOpensTheDeviceAndEndsWithClearAndLocal) {
    GpibLibrary gpib(session, "tests/libfake_gpib_full.so");
    ASSERT_TRUE(gpib.loaded());
    gpib.entry<void (*)()>("fake_reset")();
    const auto lastWrite = gpib.entry<const char* (*)()>("fake_last_write");
    const auto clears = gpib.entry<int (*)()>("fake_clears");
    const auto locals = gpib.entry<int (*)()>("fake_locals");

    GpibQueue& queue = session.gpibQueue();
    int count = 0;
    for (const Press& p : presses) {
        // Closing the device before each press makes the press open it again, which the handle
        // check below confirms.
        session.gpib().close();
        form->stateNumberEdit->setText(p.number);
        (form.get()->*p.button)->click();
        // The call runs through the queue, so its effects can be read only after the queue has
        // settled.
        ASSERT_TRUE(gpibSettled(queue));
        // The counters were reset above, so after press n both must be n: one clear and one return
        // to local for each press.
        ++count;
        EXPECT_EQ(session.gpib().device().handle(), 105) << p.sent;
        EXPECT_STREQ(lastWrite(), p.sent);
        EXPECT_EQ(clears(), count);
        EXPECT_EQ(locals(), count);
    }

    // Another GPIB call owns the bus: the press waits its turn.
    GpibGate busy(queue);
    form->stateNumberEdit->setText("9");
    form->saveStateButton->click();
    // Gives a command sent too early the time to show up.
    tezPumpEvents(20);
    EXPECT_STREQ(lastWrite(), presses[std::size(presses) - 1].sent);
    EXPECT_EQ(clears(), count);
    busy.open();
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_STREQ(lastWrite(), "*SAV,9\n");
    EXPECT_EQ(clears(), count + 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(States, ControlsStayDisabledWhenOpenedWhileDisconnected) {
    form = std::make_unique<StatesWindow>(controller);
    EXPECT_EQ(form->windowTitle(), "State");
    EXPECT_EQ(form->stateNumberLabel->text(), "State Nr.:");
    EXPECT_EQ(form->stateNumberEdit->text(), "0");
    EXPECT_EQ(form->saveStateButton->text(), "SAV State");
    EXPECT_EQ(form->recallStateButton->text(), "RCL State");
    EXPECT_EQ(form->recallState0Button->text(), "RCL State 0");
    form.reset();

    MainWindowHost host;
    MainWindowHost::withModal(
        [&host] { host.window->findChild<QAction*>("statesAction")->trigger(); },
        [](QWidget* modal) {
            ASSERT_NE(qobject_cast<StatesWindow*>(modal), nullptr);
            for (const char* name :
                 {"recallStateButton", "saveStateButton", "recallState0Button", "stateNumberEdit"})
                EXPECT_FALSE(modal->findChild<QWidget*>(name)->isEnabled()) << name;
        });
    EXPECT_EQ(host.window->findChild<StatesWindow*>(), nullptr);
    tezPumpEvents(20);
    EXPECT_EQ(host.source.readAvailable(), "");
}

} // namespace
