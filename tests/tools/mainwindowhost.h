// The main window as start-up creates it, in a temporary working folder and
// port directory, with the source on a pty linked as the configured COM2.
#pragma once

#include "mainwindow.h"
#include "pollingcycle.h"
#include "ptypair.h"
#include "settings.h"
#include "terminalwindow.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

class MainWindowHost {
public:
    MainWindowHost() : previousDir_(QDir::currentPath()), source(2, &ports_) {
        QDir::setCurrent(workDir_.path());
        window = new MainWindow;
        window->terminal()->clearLog();
    }
    ~MainWindowHost() {
        delete window;
        QDir::setCurrent(previousDir_);
    }
    MainWindowHost(const MainWindowHost&) = delete;
    MainWindowHost& operator=(const MainWindowHost&) = delete;

    // Connects and lets the first polling tick ask for the identification,
    // which the source answers with Identity.
    void connectAs(const QByteArray& identity) {
        window->findChild<QPushButton*>("connectButton")->click();
        window->pollTimer->stop();
        window->controller().tick();
        source.readFor(6);
        source.write(identity + "\r\n");
    }

    // Runs Action with the modal window that Open shows, then closes it.
    static void withModal(const std::function<void()>& open,
                          const std::function<void(QWidget*)>& action) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            seen = modal != nullptr;
            if (modal) {
                action(modal);
                modal->close();
            }
        });
        open();
        EXPECT_TRUE(seen) << "no modal window";
    }

private:
    QTemporaryDir workDir_;
    QString previousDir_;
    TezPortDir ports_;

public:
    TezPtyPair source;
    MainWindow* window = nullptr;
};
