// The main window over GPIB: the substitute driver library for the polling,
// the stand-in library where the clear and go-to-local calls are counted.
#include "gpib32.h"
#include "mainwindow_fixture.h"

#include "gpiblink.h"
#include "gpibqueue.h"
#include "link.h"

#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <dlfcn.h>

#include <cstdlib>

namespace {

// The name is appended to the build directory as it stands, so it has to begin with a slash.
QString library(const char* name) {
    return QString(TEZ_BINARY_DIR) + name;
}

// Looks up a function in a library the program has already loaded. RTLD_NOLOAD yields a handle
// only for a resident library, so the function works on the same counters and state as the
// window's own calls, not on a second copy.
template <class Fn> Fn exported(const QString& file, const char* name) {
    void* handle = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    void* symbol = dlsym(handle, name);
    // Gives back only the reference taken by dlopen above. The library stays mapped through the
    // one loadDLL holds, so the returned pointer is usable until freeDLL.
    dlclose(handle);
    return reinterpret_cast<Fn>(symbol);
}

// The driver library loaded as the program loads it at start, and a settings
// file that selects GPIB.
class GpibMainWindow : public MainWindowTest {
protected:
    // The variables are set before loadDLL, which needs the path. The reset function comes last,
    // since exported() finds it only in a library that is already loaded.
    void load(const QString& file, const char* fault = "") {
        file_ = file;
        setenv("TEZ_GPIB_LIBRARY", file.toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_FAULT", fault, 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        ASSERT_EQ(loadDLL(), 0);
        // The two libraries name their reset function differently: "/tests/libfake_gpib_full.so"
        // contains "fake" and gets fake_reset, "/sim/libtez-gpib-sim.so" gets tezsim_gpib_reset.
        const char* reset = file.contains("fake") ? "fake_reset" : "tezsim_gpib_reset";
        exported<void (*)()>(file, reset)();
    }
    // The fixture's teardown runs before the driver is unloaded. Tests that rebuild the window
    // half-way keep the same order. The variables are removed because they would otherwise carry
    // over to the next test of this process.
    void TearDown() override {
        MainWindowTest::TearDown();
        freeDLL();
        for (const char* name :
             {"TEZ_GPIB_LIBRARY", "TEZ_SIM_GPIB_FAULT", "TEZ_SIM_GPIB_MAX_WAIT_MS"})
            unsetenv(name);
    }
    // The GPIB calls posted so far have come back to the window (a query
    // first waits for its turn, one tick after the one before).
    static void settle() {
        // Both conditions have to hold in the same check. The window pointer is read again each
        // time, so settle() must not be called once it has been set to null.
        ASSERT_TRUE(tezWaitUntil([] {
            return window->session().gpibQueue().pending() == 0 && !window->session().gpib().busy();
        }));
    }
    // One polling tick and its write and read.
    static void tickAndSettle(MainWindow& f) {
        f.controller().tick();
        settle();
    }
    // Connects and runs the ticks of the parameter pass that follows.
    static void connectAndPoll(MainWindow& f, int ticks) {
        button("connectButton")->click();
        ASSERT_TRUE(f.pollTimer->isActive());
        // The timer is stopped at once so that polling advances only through tickAndSettle. The
        // tests rely on an exact number of ticks.
        f.pollTimer->stop();
        // Lets the calls made by the connecting itself finish, so that the first counted tick does
        // not find the link busy and get skipped.
        settle();
        for (int i = 0; i < ticks; ++i)
            tickAndSettle(f);
    }
    int calls(const char* name) { return exported<int (*)()>(file_, name)(); }

    // The library of the latest load(), where calls() looks for its counters.
    QString file_;
};

} // namespace

TEST_F(GpibMainWindow, PollingAnswersAreDecodedByAddressAndByName) {
    // Type 2 opens the device by its address, type 1 by its name. Both have to give the same
    // decoded answers.
    for (int ioType : {2, 1}) {
        load(library("/sim/libtez-gpib-sim.so"));
        // The third argument is the GPIB address. The file has to be written before create(), as
        // the window takes its settings from there.
        writeSettings(2, ioType, 5);
        MainWindow& f = create();
        EXPECT_TRUE(window->session().gpibAvailable());
        EXPECT_FALSE(window->session().commandIsSerial());
        connectAndPoll(f, 3); // identification, options, the first setpoint
        EXPECT_GT(window->session().gpib().device().handle(), 0);
        EXPECT_EQ(window->model().identity().model, "TEZ-1500-PS");
        EXPECT_EQ(label("modelLabel")->text(), "TEZ-1500-PS");
        EXPECT_TRUE(window->model().identity().options.contains("3P"));
        EXPECT_EQ(window->controller().cycle().measurementEnd, 27);
        EXPECT_TRUE(window->terminal()->errBox->count() == 0);
        // The window goes before the library, as in TearDown, and the pointer is cleared because
        // its object is gone. The next round then loads the driver afresh.
        owned.reset();
        window = nullptr;
        freeDLL();
    }
}

TEST_F(GpibMainWindow, ConnectClearsTheOpenDiagnosticsAndEveryReadThenReportsItsFailure) {
    load(library("/sim/libtez-gpib-sim.so"), "board");
    writeSettings(2, 2, 5);
    MainWindow& f = create();
    connectAndPoll(f, 0);
    EXPECT_LT(window->session().gpib().device().handle(), 0);
    EXPECT_EQ(window->terminal()->errBox->count(), 0);
    // The failed open leaves a negative handle, yet the link counts as open, so polling goes on
    // and the next tick reports the failure.
    EXPECT_TRUE(window->session().command().isOpen());
    tickAndSettle(f);
    // The lines are counted from the end, so whatever was reported before the read does not
    // matter. At least four are needed, or the index below would be negative.
    ASSERT_GE(window->terminal()->errBox->count(), 4);
    EXPECT_EQ(window->terminal()->errBox->item(window->terminal()->errBox->count() - 4)->text(),
              "IBRD failed");
}

TEST_F(GpibMainWindow, DisconnectAndQuitReleaseTheDeviceOnlyOverGpib) {
    load(library("/tests/libfake_gpib_full.so"));
    writeSettings(2, 2, 5);
    MainWindow& f = create();
    connectAndPoll(f, 0);
    EXPECT_EQ(window->session().gpib().device().handle(), 105);
    button("disconnectButton")->click();
    settle();
    EXPECT_EQ(calls("fake_clears"), 1);
    EXPECT_EQ(calls("fake_locals"), 1);
    button("quitButton")->click();
    settle();
    // The counters run on since load(): one call from Disconnect and one more from Quit, although
    // the window is disconnected by then.
    EXPECT_EQ(calls("fake_clears"), 2);
    EXPECT_EQ(calls("fake_locals"), 2);
}

TEST_F(GpibMainWindow, SerialModeMakesNoGpibCalls) {
    load(library("/tests/libfake_gpib_full.so"));
    // No settings are written here, and the window comes up in serial mode. The driver is loaded
    // all the same, so the zero counts come from the mode and not from a missing library.
    create();
    EXPECT_TRUE(window->session().commandIsSerial());
    button("connectButton")->click();
    button("disconnectButton")->click();
    button("quitButton")->click();
    EXPECT_EQ(calls("fake_clears"), 0);
    EXPECT_EQ(calls("fake_locals"), 0);
}

TEST_F(GpibMainWindow, NoListenerIsShownAndThreeUnansweredQueriesDisconnect) {
    load(library("/sim/libtez-gpib-sim.so"));
    writeSettings(2, 2, 9); // nobody at address 9
    MainWindow& f = create();
    connectAndPoll(f, 1);
    EXPECT_EQ(f.linkStatusButton->text(), "GPIB 0:9: no listener");
    // Starts at 1 for the tick already run by connectAndPoll. The second and third ticks raise it
    // to 2 and 3, then the lost connection ends the loop. The limit of 500 only keeps a failing
    // test from running forever.
    int queries = 1;
    for (; queries < 500 && f.connected(); ++queries)
        tickAndSettle(f);
    EXPECT_FALSE(f.connected());
    // The identification, the options and the next: three queries without
    // an answer, long before the first status query.
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(f.linkStatusButton->text(), "source not answering - disconnected");
    EXPECT_EQ(f.measuredField(Quantity::Voltage, 1)->property("stale").toBool(), true);
}

TEST_F(GpibMainWindow, ABoardFaultAndATimeOutShowTheNewestDiagnostic) {
    load(library("/sim/libtez-gpib-sim.so"), "board");
    writeSettings(2, 2, 5);
    MainWindow& f = create();
    connectAndPoll(f, 1);
    EXPECT_EQ(f.linkStatusButton->text(), "GPIB 0:5: IBRD failed - EARG <Invalid Arguments>");
    f.linkStatusButton->click();
    auto* list = f.findChild<QListWidget*>("diagnosticsList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), window->terminal()->errBox->count());

    // Starts over with a healthy board: load() without a second argument replaces the "board"
    // fault by an empty one.
    owned.reset();
    window = nullptr;
    freeDLL();
    load(library("/sim/libtez-gpib-sim.so"));
    writeSettings(2, 2, 5);
    MainWindow& g = create();
    connectAndPoll(g, 1);
    EXPECT_EQ(g.linkStatusButton->text(), QString::fromUtf8("GPIB 0:5 \u00b7 polling"));
    // A read with no answer waiting times out.
    g.session().gpib().post([](GpibDevice& device) { return device.read(); });
    settle();
    tickAndSettle(g);
    EXPECT_TRUE(g.linkStatusButton->text().startsWith("GPIB 0:5: IBRD failed - EABO"))
        << g.linkStatusButton->text().toStdString();
}

TEST_F(GpibMainWindow, WithoutADriverTheStatusBarSaysSo) {
    // load() cannot be used here, because it requires loadDLL to succeed.
    setenv("TEZ_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    writeSettings(2, 2, 5);
    MainWindow& f = create();
    EXPECT_FALSE(window->session().gpibAvailable());
    EXPECT_EQ(f.linkStatusButton->text(), noGpibDriverText());
    // Connect says why it cannot, and no waiting brings a driver.
    button("connectButton")->click();
    EXPECT_EQ(f.linkStatusButton->text(), "GPIB 0:5: cannot open: " + noGpibDriverText());
    EXPECT_FALSE(f.connected());
    EXPECT_FALSE(f.pollTimer->isActive());
    EXPECT_FALSE(f.portWatchTimer->isActive());
    EXPECT_EQ(window->session().settings.ioType, 2);
}

TEST_F(GpibMainWindow, ANewDeviceReleasesTheDescriptor) {
    const QString sim = library("/sim/libtez-gpib-sim.so");
    load(sim);
    // No window takes part, so the device is told by hand that the library is loaded.
    GpibDevice device;
    device.setLibraryLoaded(true);
    for (int i = 0; i < 3; ++i) {
        device.open(5, 2, "Device 1");
        EXPECT_GT(device.handle(), 0);
        device.forget();
    }
    // If forget() kept the descriptors, three would be open by now.
    EXPECT_EQ(exported<int (*)()>(sim, "tezsim_gpib_open_descriptors")(), 0);
}

TEST_F(GpibMainWindow, WhileACallWaitsForItsTimeOutTheWindowRunsTicksAreSkippedAndClicksQueue) {
    load(library("/sim/libtez-gpib-sim.so"));
    // load() has set 5 ms. The longer wait leaves time to look at the window while the read is
    // pending, and the reset follows the change as it does in load().
    setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "400", 1);
    exported<void (*)()>(file_, "tezsim_gpib_reset")();
    writeSettings(2, 2, 5);
    MainWindow& f = create();
    connectAndPoll(f, 1);
    // A command the source does not answer, read as a query: the read waits.
    f.session().command().ask("SOUR:VOLTAC,230\n", &f, [](const LinkAnswer&) {});
    ASSERT_TRUE(f.session().command().busy());
    const std::int32_t count = f.controller().cycle().slotCounter;
    f.controller().tick();
    EXPECT_EQ(f.controller().cycle().slotCounter, count); // skipped
    bool handled = false;
    // A zero timer fires only when the event loop runs, so the flag proves that the waiting read
    // does not block the GUI thread.
    QTimer::singleShot(0, [&] { handled = true; });
    // 50 ms is far below the 400 ms wait, so the read must still be pending afterwards.
    tezPumpEvents(50);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(f.session().command().busy());
    button("turnOutputOnButton")->click(); // "Output OFF" switches the output on: queued
    EXPECT_FALSE(pendingCommands().isEmpty());
    settle();
    tickAndSettle(f);
    // Exactly one slot further: the tick skipped above is not made up for later.
    EXPECT_EQ(f.controller().cycle().slotCounter, count + 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}
