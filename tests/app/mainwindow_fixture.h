// A main window in a temporary working folder and port directory, with
// error messages recorded instead of shown.
#pragma once

#include "answerdecoder.h"
#include "bigmeasureswindow.h"
#include "guard.h"
#include "mainwindow.h"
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

    // The main window with its large readout, as the program starts them.
    MainWindow& create() {
        owned = std::make_unique<MainWindow>();
        window = owned.get();
        window->bigMeasuresTriggered();
        window->bigMeasures()->hide();
        return *window;
    }

    // Connected to a source on COM2, the ticks driven by the test from the
    // given slot on.
    MainWindow& connectedAtSlot(int slot) {
        MainWindow& f = create();
        button("connectButton")->click();
        EXPECT_TRUE(f.pollTimer->isActive());
        f.pollTimer->stop();
        f.polling.slotCounter = slot;
        return f;
    }

    // Runs the polling tick by tick as fast as the source answers, each tick
    // once the query before has its answer, until Done; the 60 ms timer
    // stays off. What is polled and decoded is the same, only sooner.
    static bool pollUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        window->pollTimer->stop();
        return tezWaitUntil(
            [&] {
                if (!done() && !window->session().serial().waiting())
                    window->pollTick();
                return done();
            },
            timeoutMs);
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

    // Sets the slot an answer is read for, then hands the answer over as
    // received from the source.
    static void answer(int slot, const QString& text) {
        window->polling.slot = slot;
        window->showAnswer(text);
    }

    std::unique_ptr<MainWindow> owned;
    TezPortDir portDir;
    QTemporaryDir workDir;
    QString previousDir;
    QStringList messages;
};
