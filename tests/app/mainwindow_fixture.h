// A main window in a temporary working folder and port directory, with every
// global reset and error messages recorded instead of shown.
#pragma once

#include "answerdecoder.h"
#include "channel.h"
#include "guard.h"
#include "identity.h"
#include "pollingcycle.h"
#include "ptypair.h"
#include "settings.h"
#include "tform1.h"
#include "tform10.h"
#include "tform5.h"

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
        ASSERT_TRUE(WorkDir.isValid());
        PreviousDir = QDir::currentPath();
        QDir::setCurrent(WorkDir.path());
        ResetChannelGlobals();
        ResetSettingsGlobals();
        ResetIdentityGlobals();
        ResetPollingGlobals();
        SetTezErrorReporter([this](const QString& M) { Messages << M; });
    }

    void TearDown() override {
        delete Form1;
        delete Form10;
        delete Form5;
        SetTezErrorReporter({});
        QDir::setCurrent(PreviousDir);
    }

    // The windows as start-up creates them.
    TForm1& Create() {
        new TForm10;
        new TForm1;
        return *Form1;
    }

    // Connected to a source on COM2, the ticks driven by the test from the
    // given slot on.
    TForm1& ConnectedAtSlot(int Slot) {
        TForm1& F = Create();
        F.BitBtn7->click();
        EXPECT_TRUE(F.Timer1->isActive());
        F.Timer1->stop();
        F.CMD_COUNT = Slot;
        return F;
    }

    // Writes TEZCON.cfg with one record.
    static void WriteSettings(int Port, int IoType, int GpibAddress = 0) {
        INITYP R;
        R.PORTNR = Port;
        R.IOTYPE = IoType;
        R.GPIBADDR = GpibAddress;
        SetInitRecordName(R, "Device 1");
        QFile F("TEZCON.cfg");
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(EncodeInitRecord(R));
    }

    template <class T> static T* Child(const char* Name) { return Form1->findChild<T*>(Name); }
    static QString Text(const char* Field) { return Form1->Field(Field)->text(); }
    static bool Shown(QWidget* W) { return !W->isHidden(); }

    static QStringList MemoLines() {
        return Form5->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    // Sets the slot an answer is read for, then hands the answer to Log.
    static void Answer(int Slot, const QString& Text) {
        Form1->CMD = Slot;
        Form1->Log(Text);
    }

    TezPortDir PortDir;
    QTemporaryDir WorkDir;
    QString PreviousDir;
    QStringList Messages;
};
