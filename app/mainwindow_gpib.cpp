// The main window's GPIB calls on the worker thread: the polling tick's
// write and read, the device open of a connect, the release of a disconnect.
// Each result comes back on the GUI thread in the order the calls were made.
#include "mainwindow.h"

#include "channel.h"
#include "cp1252.h"
#include "gpibworker.h"
#include "guard.h"
#include "terminalwindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QListWidget>

void MainWindow::gpibCallDone() {
    if (--gpibPending_ == 0)
        GPIBCALLINPROGRESS = false;
}

void MainWindow::postGpibTransfer(const QByteArray& bytes, bool readAnswer) {
    ++gpibPending_;
    GPIBCALLINPROGRESS = true;
    const std::int32_t slot = CMD;
    gpibWorker_->post(
        [bytes, readAnswer] {
            writeCommand(bytes);
            QByteArray answer;
            if (readAnswer)
                readValue(answer);
            return answer;
        },
        this,
        [this, slot, readAnswer](const QByteArray& answer) {
            gpibCallDone();
            if (!readAnswer || !ISCONNECTED)
                return;
            tezGuard([&] {
                // The tick was skipped meanwhile, so the slot is still the one
                // the query was sent for.
                CMD = slot;
                logAnswer(fromCp1252(answer));
                if (slot == SLOT_STATUS)
                    gpibStatusAnswered(!answer.trimmed().isEmpty());
                if (ISCONNECTED)
                    showGpibLinkStatus();
            });
        });
}

void MainWindow::postGpibOpen() {
    ++gpibPending_;
    GPIBCALLINPROGRESS = true;
    const std::int32_t address = GPIB_ADDR;
    const std::int32_t ioType = IO_TYPE;
    gpibWorker_->post(
        [address, ioType] {
            openDevice(address, ioType);
            return QByteArray();
        },
        this,
        [this](const QByteArray&) {
            gpibCallDone();
            // The open's diagnostics have arrived before this.
            if (terminalWindow)
                terminalWindow->errBox->clear();
        });
}

void MainWindow::postGpibRelease() {
    ++gpibPending_;
    GPIBCALLINPROGRESS = true;
    gpibWorker_->post(
        [] {
            clearAndGoToLocal();
            return QByteArray();
        },
        this, [this](const QByteArray&) { gpibCallDone(); });
}

void MainWindow::waitForGpibIdle() {
    while (GPIBCALLINPROGRESS && gpibPending_ > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
