// The main window's link health: the status bar, grey values while nothing
// refreshes them, the unplugged or missing source port watched until it
// returns, and answers that do not fit their slot.
#include "mainwindow.h"

#include "channel.h"
#include "comport.h"
#include "conversions.h"
#include "cp1252.h"
#include "guard.h"
#include "portnames.h"
#include "querytable.h"
#include "terminalwindow.h"
#include "valuefield.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A line in the terminal transcript that is no answer of the source.
void terminalLine(const QString& text) {
    if (mainWindow->terminalWindow)
        mainWindow->terminalWindow->logLine("> " + text);
}

QString portPath() {
    return tezPortDevicePath(strToInt(PORT_STR));
}

QString gpibDevice() {
    return gpibDeviceText(IO_TYPE, GPIB_ADDR, DEVICENAME);
}

} // namespace

void MainWindow::setUpLinkHealth() {
    linkStatusButton = new QToolButton(this);
    linkStatusButton->setObjectName("linkStatusButton");
    linkStatusButton->setAutoRaise(true);
    linkStatusButton->setToolTip("Click for the GPIB diagnostics");
    statusBar()->setObjectName("statusBar");
    statusBar()->addPermanentWidget(linkStatusButton);
    connect(linkStatusButton, &QToolButton::clicked, this,
            guarded([this] { linkStatusClicked(); }));

    portWatchTimer = new QTimer(this);
    portWatchTimer->setObjectName("portWatchTimer");
    portWatchTimer->setInterval(1000);
    connect(portWatchTimer, &QTimer::timeout, this, guarded([this] { portWatchTick(); }));
    // The error event is posted, so this runs on the GUI thread between
    // other events.
    sourcePort->setOnError(
        [this](ComPort*, std::uint32_t error) { tezGuard([&] { sourcePortError(error); }); });
    clock_.start();
}

void MainWindow::showLinkStatus(const QString& text) {
    linkStatusButton->setText(text);
}

void MainWindow::showStatusNote(const QString& text) {
    statusBar()->showMessage(text, 10000);
}

void MainWindow::linkStatusClicked() {
    if (!terminalWindow)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName("diagnosticsDialog");
    dialog->setWindowTitle("GPIB diagnostics");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new QListWidget(dialog);
    list->setObjectName("diagnosticsList");
    for (int i = 0; i < terminalWindow->errBox->count(); ++i)
        list->addItem(terminalWindow->errBox->item(i)->text());
    list->scrollToBottom();
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    dialog->resize(520, 320);
    dialog->show();
}

void MainWindow::showValuesStale(bool stale) {
    // Polling stopped: the next polling shows its link at its first tick.
    if (stale)
        portShownAs_.clear();
    for (const auto& row : measuredFields)
        for (QLineEdit* e : row)
            showValueFieldStale(e, stale);
}

bool MainWindow::openSourcePort() {
    if (sourcePort->open()) {
        PORT_INIT_OK = true;
        return true;
    }
    const QString path = portPath();
    QString problem = portPathProblem(path);
    if (problem.isEmpty()) {
        try {
            sourcePort->setOpen(true);
            PORT_INIT_OK = true;
            terminalLine("COM" + PORT_STR + ": port opened");
            return true;
        } catch (const ComPortError& e) {
            problem = QString::fromLocal8Bit(e.what());
        }
    }
    const QString text =
        "COM" + PORT_STR + ": cannot open " + path + ": " + problem + " - waiting for it";
    terminalLine(text);
    showLinkStatus(text);
    reconnectWhenBack_ = true;
    portWatchTimer->start();
    return false;
}

void MainWindow::linkLost(const QString& why) {
    const bool wasConnected = ISCONNECTED;
    disconnectClicked();
    // Nothing the operator set before the loss is sent without them.
    DO_TIME_CMD = false;
    TIME_CMD.clear();
    DO_IPCLR_CMD = false;
    terminalLine(why);
    showLinkStatus(why);
    reconnectWhenBack_ = wasConnected;
}

void MainWindow::sourcePortError(std::uint32_t error) {
    if ((error & ComPort::CE_HANGUP) == 0)
        return;
    try {
        sourcePort->setOpen(false);
    } catch (const ComPortError&) {
        // Already closed by the component itself.
    }
    linkLost(unpluggedText(PORT_STR));
    portWatchTimer->start();
}

void MainWindow::portWatchTick() {
    if (!SERIAL || sourcePort->open()) {
        portWatchTimer->stop();
        return;
    }
    if (!portPathProblem(portPath()).isEmpty())
        return;
    try {
        sourcePort->setOpen(true);
    } catch (const ComPortError&) {
        return; // not ready yet: the next tick tries again
    }
    portWatchTimer->stop();
    PORT_INIT_OK = true;
    const QString text = "COM" + PORT_STR + ": port is back and opened";
    terminalLine(text);
    showLinkStatus(text);
    if (reconnectWhenBack_) {
        // A fresh connect: identification and parameter read-back first;
        // nothing pending from before the loss is sent.
        DO_TIME_CMD = false;
        TIME_CMD.clear();
        DO_IPCLR_CMD = false;
        connectClicked();
    }
}

void MainWindow::tickDone() {
    const std::int64_t now = clock_.elapsed();
    queries_.sent(CMD, now);
    if (CMD == SLOT_STATUS) {
        if (cycleStartMs_ >= 0)
            cycleSeconds_ = static_cast<double>(now - cycleStartMs_) / 1000.0;
        cycleStartMs_ = now;
    }
    if (!ISCONNECTED)
        return;
    if (SERIAL) {
        // The text changes with the cycle time, and resolving the port's link
        // costs system calls: once a cycle is enough.
        if (CMD == SLOT_STATUS || portShownAs_.isEmpty()) {
            const QString path = portPath();
            const QString target = QFileInfo(path).canonicalFilePath();
            portShownAs_ = target.isEmpty() ? path : target;
            showLinkStatus(serialPollingText(PORT_STR, portShownAs_, cycleSeconds_));
        }
    }
}

void MainWindow::showGpibLinkStatus() {
    if (!GPIB_DLL) {
        showLinkStatus(noGpibDriverText());
    } else if (terminalWindow && terminalWindow->errBox->count() != diagnosticsSeen_) {
        // The last call wrote a diagnostic: show its block (four lines, the error
        // name third).
        const QListWidget* box = terminalWindow->errBox;
        diagnosticsSeen_ = box->count();
        if (diagnosticsSeen_ >= 4)
            showLinkStatus(gpibDiagnosticText(gpibDevice(), box->item(diagnosticsSeen_ - 4)->text(),
                                              box->item(diagnosticsSeen_ - 2)->text()));
    } else {
        showLinkStatus(gpibPollingText(IO_TYPE, GPIB_ADDR, DEVICENAME));
    }
}

void MainWindow::gpibStatusAnswered(bool answered) {
    if (answered) {
        unansweredStatus_ = 0;
        return;
    }
    if (++unansweredStatus_ < 3)
        return;
    unansweredStatus_ = 0;
    disconnectClicked();
    showLinkStatus(notAnsweringText());
}

bool MainWindow::answerFitsSlot(const QString& trimmed) {
    const char* unit = slotAnswerUnit(CMD);
    if (!unit || instrumentLine_ || answerUnitFits(trimmed, QString::fromLatin1(unit)))
        return true;
    terminalLine("answer \"" + trimmed + "\" does not fit " +
                 fromCp1252(SCMD[static_cast<std::size_t>(CMD)]).trimmed() + " - not shown");
    const std::int64_t now = clock_.elapsed();
    if (lateAnswers_.misplaced(queries_.lateness(trimmed, now), now))
        showStatusNote(answersLateText(static_cast<int>(lateAnswers_.latenessMs())));
    return false;
}

QString MainWindow::idleLinkText() const {
    if (!SERIAL)
        return GPIB_DLL ? gpibDevice() + " \u00b7 disconnected" : noGpibDriverText();
    if (sourcePort->open())
        return "COM" + PORT_STR + ' ' + portPath() + " \u00b7 disconnected";
    return "COM" + PORT_STR + ": not open (" + portPath() + ")";
}
