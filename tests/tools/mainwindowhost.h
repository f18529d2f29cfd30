// The main window as start-up creates it, in a temporary working folder and
// port directory, with the source on a pty linked as the configured COM2.
#pragma once

#include "pollingcycle.h"
#include "ptypair.h"
#include "settings.h"
#include "tform1.h"
#include "tform5.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

class TMainWindowHost {
public:
    TMainWindowHost() : FPreviousDir(QDir::currentPath()), Source(2, &FPorts) {
        QDir::setCurrent(FWorkDir.path());
        ResetSettingsGlobals();
        ResetPollingGlobals();
        new TForm1;
        Form5->Memo1->clear();
    }
    ~TMainWindowHost() {
        delete Form1;
        delete Form5;
        QDir::setCurrent(FPreviousDir);
    }
    TMainWindowHost(const TMainWindowHost&) = delete;
    TMainWindowHost& operator=(const TMainWindowHost&) = delete;

    // Connects and lets the first polling tick ask for the identification,
    // which the source answers with Identity.
    void ConnectAs(const QByteArray& Identity) {
        Form1->BitBtn7->click();
        Form1->Timer1->stop();
        Form1->Timer1Timer();
        Source.ReadFor(6);
        Source.Write(Identity + "\r\n");
    }

    // Runs Action with the modal window that Open shows, then closes it.
    static void WithModal(const std::function<void()>& Open,
                          const std::function<void(QWidget*)>& Action) {
        bool Seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* Modal = QApplication::activeModalWidget();
            Seen = Modal != nullptr;
            if (Modal) {
                Action(Modal);
                Modal->close();
            }
        });
        Open();
        EXPECT_TRUE(Seen) << "no modal window";
    }

private:
    QTemporaryDir FWorkDir;
    QString FPreviousDir;
    TezPortDir FPorts;

public:
    TezPtyPair Source;
};
