// A main window in a temporary working folder and port directory, with
// error messages recorded instead of shown: on real serial ports (pty
// pairs) or on fake links and a clock the test drives.
#pragma once

#include "answerdecoder.h"
#include "answermatcher.h"
#include "bigmeasureswindow.h"
#include "cp1252.h"
#include "fakelink.h"
#include "fakesource.h"
#include "guard.h"
#include "mainwindow.h"
#include "manualclock.h"
#include "pollingcycle.h"
#include "ptypair.h"
#include "seriallink.h"
#include "session.h"
#include "settings.h"
#include "settingslocation.h"
#include "terminalwindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The window the present test made, for the helpers below and the tests'
// own small functions.
inline MainWindow* window = nullptr;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        setTezErrorReporter([this](const QString& m) { messages << m; });
    }

    void TearDown() override {
        owned.reset();
        window = nullptr;
        setTezErrorReporter({});
        QDir::setCurrent(previousDir);
    }

    // The main window with its large readout, as the program starts them,
    // on the serial ports of the port directory.
    MainWindow& create() {
        owned = std::make_unique<MainWindow>();
        return opened();
    }

    // The same on fake links and the test's clock: no timer of the
    // controller runs; the test ticks (step) and the fake source answers.
    MainWindow& createOnFake() {
        fakes.clock = &clock;
        owned = std::make_unique<MainWindow>(clock, fakes.factory());
        owned->controller().setTimersEnabled(false);
        fakes.source->responder = [this](const QByteArray& query) { return source(query); };
        return opened();
    }

    // Connected to a source on COM2, the ticks driven by the test from the
    // given slot on.
    MainWindow& connectedAtSlot(int slot) {
        MainWindow& f = create();
        button("connectButton")->click();
        EXPECT_TRUE(f.pollTimer->isActive());
        f.pollTimer->stop();
        f.controller().cycle().slotCounter = slot;
        return f;
    }

    // Runs the polling tick by tick as fast as the source answers, each tick
    // once the query before has its answer, until Done; the 60 ms timer
    // stays off. What is polled and decoded is the same, only sooner.
    static bool pollUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        window->pollTimer->stop();
        return tezWaitUntil(
            [&] {
                if (!done() && !window->session().serialPort()->waiting())
                    window->controller().tick();
                return done();
            },
            timeoutMs);
    }

    // On fake links: Ticks polling ticks of 60 ms, each query answered by
    // the fake source at once.
    void step(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            clock.advanceMs(AnswerMatcher::TICK_MS);
            window->controller().tick();
            fakes.source->respond();
        }
    }
    // On fake links: ticks until Done, at most Ticks of them.
    bool stepUntil(const std::function<bool()>& done, int ticks = 400) {
        for (int i = 0; i < ticks && !done(); ++i)
            step();
        return done();
    }

    // Writes TEZCON.cfg with one record.
    static void writeSettings(int port, int ioType, int gpibAddress = 0) {
        SettingsRecord r;
        r.portNumber = port;
        r.ioType = ioType;
        r.gpibAddress = gpibAddress;
        setSettingsRecordName(r, "Device 1");
        QFile f("TEZCON.cfg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeSettingsRecord(r));
    }

    template <class T> static T* child(const char* name) { return window->findChild<T*>(name); }
    // The window's controls, found by their object names.
    template <class T> static T* control(const char* name) {
        T* found = child<T>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QPushButton* button(const char* name) { return control<QPushButton>(name); }
    static QLineEdit* lineEdit(const char* name) { return control<QLineEdit>(name); }
    static QLabel* label(const char* name) { return control<QLabel>(name); }
    static QString text(const char* name) { return window->findChild<QLineEdit*>(name)->text(); }
    static bool shown(QWidget* w) { return !w->isHidden(); }

    static QStringList memoLines() {
        return window->terminal()->logText().split('\n', Qt::SkipEmptyParts);
    }

    // The panel's commands waiting for the end slot, oldest first.
    static QStringList pendingCommands() {
        QStringList lines;
        for (const QByteArray& line : window->controller().panelCommands())
            lines << fromCp1252(line);
        return lines;
    }
    // The newest of them; empty when none waits.
    static QString pendingCommand() {
        const QStringList lines = pendingCommands();
        return lines.isEmpty() ? QString() : lines.last();
    }

    // Hands Text to the controller as the answer to Slot's query, as
    // received from the source.
    static void answer(int slot, const QString& text) {
        window->controller().readAnswer(slot, toCp1252(text));
    }

    MainWindow& opened() {
        window = owned.get();
        window->bigMeasuresTriggered();
        window->bigMeasures()->hide();
        return *window;
    }

    std::unique_ptr<MainWindow> owned;
    ManualClock clock;
    FakeLinks fakes;
    FakeSource source;
    TezPortDir portDir;
    QTemporaryDir workDir;
    QString previousDir;
    QStringList messages;
};
