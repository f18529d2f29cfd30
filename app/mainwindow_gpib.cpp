// The main window's GPIB calls on the program's GPIB queue: the polling
// tick's write and read, the device open of a connect, the release of a
// disconnect. Each result comes back on the GUI thread in the order the
// calls were made.
#include "mainwindow.h"

#include "channel.h"
#include "cp1252.h"
#include "gpibqueue.h"
#include "guard.h"
#include "terminalwindow.h"

#include <QListWidget>

void MainWindow::postGpibTransfer(const QByteArray& bytes, bool readAnswer) {
    const std::int32_t slot = CMD;
    postGpibSend(bytes, readAnswer, this, [this, slot, readAnswer](const QByteArray& answer) {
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
    ::postGpibOpen(GPIB_ADDR, IO_TYPE, this, [this](const QByteArray&) {
        // The open's diagnostics have arrived before this.
        if (terminalWindow)
            terminalWindow->errBox->clear();
    });
}

void MainWindow::postGpibRelease() {
    ::postGpibRelease();
}
