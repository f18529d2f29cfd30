// A main window in a temporary working folder and port directory, with every
// global reset and error messages recorded instead of shown.
#pragma once

#include "answerdecoder.h"
#include "bigmeasureswindow.h"
#include "channel.h"
#include "guard.h"
#include "identity.h"
#include "mainwindow.h"
#include "pollingcycle.h"
#include "ptypair.h"
#include "settings.h"
#include "settingslocation.h"
#include "terminalwindow.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        resetChannelGlobals();
        resetSettingsGlobals();
        resetSettingsLocation();
        resetIdentityGlobals();
        resetPollingGlobals();
        setTezErrorReporter([this](const QString& m) { messages << m; });
    }

    void TearDown() override {
        delete mainWindow;
        delete bigMeasuresWindow;
        delete terminalWindow;
        setTezErrorReporter({});
        QDir::setCurrent(previousDir);
    }

    // The windows as start-up creates them.
    MainWindow& create() {
        new BigMeasuresWindow;
        new MainWindow;
        return *mainWindow;
    }

    // Connected to a source on COM2, the ticks driven by the test from the
    // given slot on.
    MainWindow& connectedAtSlot(int slot) {
        MainWindow& f = create();
        f.connectButton->click();
        EXPECT_TRUE(f.pollTimer->isActive());
        f.pollTimer->stop();
        f.CMD_COUNT = slot;
        return f;
    }

    // Writes TEZCON.cfg with one record.
    static void writeSettings(int port, int ioType, int gpibAddress = 0) {
        INITYP r;
        r.PORTNR = port;
        r.IOTYPE = ioType;
        r.GPIBADDR = gpibAddress;
        setInitRecordName(r, "Device 1");
        QFile f("TEZCON.cfg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeInitRecord(r));
    }

    template <class T> static T* child(const char* name) { return mainWindow->findChild<T*>(name); }
    static QString text(const char* name) {
        return mainWindow->findChild<QLineEdit*>(name)->text();
    }
    static bool shown(QWidget* w) { return !w->isHidden(); }

    static QStringList memoLines() {
        return terminalWindow->logText().split('\n', Qt::SkipEmptyParts);
    }

    // Sets the slot an answer is read for, then hands the answer over as
    // received from the source.
    static void answer(int slot, const QString& text) {
        mainWindow->CMD = slot;
        mainWindow->logAnswer(text);
    }

    TezPortDir portDir;
    QTemporaryDir workDir;
    QString previousDir;
    QStringList messages;
};
