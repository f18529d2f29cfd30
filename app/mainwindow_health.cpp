// The main window's link health: the status bar, grey values while nothing
// refreshes them, the unplugged or missing source port watched until it
// returns, and answers that do not fit their slot.
#include "mainwindow.h"

#include "answerdecoder.h"
#include "comport.h"
#include "controlspanel.h"
#include "conversions.h"
#include "cp1252.h"
#include "gpiblink.h"
#include "guard.h"
#include "measurespanel.h"
#include "portnames.h"
#include "querytable.h"
#include "recordingcontrol.h"
#include "seriallink.h"
#include "setpointspanel.h"
#include "terminalwindow.h"
#include "wavepanel.h"

#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A line in the terminal transcript that is no answer of the source: "#"
// tells it from the source's "> ".
void terminalLine(TerminalWindow* terminal, const QString& text) {
    if (terminal)
        terminal->logLine("# " + text);
}

QString cannotOpenText(const Link& link, const QString& why) {
    return link.name() + ": cannot open: " + why + (link.waitingHelps() ? " - waiting for it" : "");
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
}

void MainWindow::showLinkStatus(const QString& text) {
    linkStatusButton->setText(text);
}

void MainWindow::showStatusNote(const QString& text) {
    statusBar()->showMessage(text, 10000);
}

void MainWindow::linkStatusClicked() {
    if (!terminal_)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName("diagnosticsDialog");
    dialog->setWindowTitle("GPIB diagnostics");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new QListWidget(dialog);
    list->setObjectName("diagnosticsList");
    for (int i = 0; i < terminal_->errBox->count(); ++i)
        list->addItem(terminal_->errBox->item(i)->text());
    list->scrollToBottom();
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    dialog->resize(520, 320);
    dialog->show();
}

void MainWindow::showValuesStale(bool stale) {
    // Polling stopped: the next polling shows its link at its first tick.
    if (stale)
        linkShownAs_.clear();
    measures_->showStale(stale);
    setpoints_->showStale(stale);
    wave_->showStale(stale);
    controls_->showStale(stale);
}

MainWindow::SourceOpening MainWindow::openSourcePort() {
    Link& link = session_.command();
    if (link.isOpen())
        return SourceOpening::Opened;
    QString why;
    if (link.open(&why)) {
        terminalLine(terminal_, link.name() + ": port opened");
        return SourceOpening::Opened;
    }
    const bool wait = link.waitingHelps();
    const QString text = cannotOpenText(link, why);
    terminalLine(terminal_, text);
    showLinkStatus(text);
    if (!wait)
        return SourceOpening::Failed;
    reconnectWhenBack_ = true;
    portWatchTimer->start();
    return SourceOpening::Waiting;
}

void MainWindow::linkLost(const QString& why) {
    const bool wasConnected = connected;
    // Silent before the link was found dead: connected until then.
    const bool reconnect = wasConnected || reconnectWhenBack_;
    if (wasConnected)
        recording->linkLost();
    disconnectClicked();
    // Nothing the operator set before the loss is sent without them.
    polling.dropPendingCommands();
    terminalLine(terminal_, why);
    // Every value shown is now as old as the last answer.
    showLinkStatus(lastReadingUtc_.isValid()
                       ? why + " \u00b7 last reading " +
                             lastReadingUtc_.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                       : why);
    reconnectWhenBack_ = reconnect;
}

void MainWindow::sourceHungUp() {
    if (!session_.commandIsSerial())
        return;
    linkLost(unpluggedText(session_.settings.port, session_.serial().port().hangUpReason()));
    portWatchTimer->start();
}

void MainWindow::sourceDeviceChanged(const QString& text) {
    terminalLine(terminal_, text);
    showStatusNote(text);
}

void MainWindow::portWatchTick() {
    Link& link = session_.command();
    if (link.isOpen()) {
        portWatchTimer->stop();
        return;
    }
    QString why;
    if (!link.open(&why)) {
        // Not ready yet: the next tick tries again. A network port learns
        // why not only after a try, so a new reason is shown.
        const QString text = cannotOpenText(link, why);
        if (!why.isEmpty() && text != linkStatusButton->text()) {
            terminalLine(terminal_, text);
            showLinkStatus(text);
        }
        return;
    }
    portWatchTimer->stop();
    const QString text = link.name() + ": port is back and opened";
    terminalLine(terminal_, text);
    showLinkStatus(text);
    if (reconnectWhenBack_) {
        // A fresh connect: identification and parameter read-back first;
        // nothing pending from before the loss is sent.
        polling.dropPendingCommands();
        connectClicked();
    }
}

void MainWindow::tickDone() {
    const std::int64_t now = clock_->monotonicMs();
    queries_.sent(polling.slot, now);
    if (polling.slot == SLOT_STATUS) {
        if (cycleStartMs_ >= 0)
            cycleSeconds_ = static_cast<double>(now - cycleStartMs_) / 1000.0;
        cycleStartMs_ = now;
    }
    if (!connected)
        return;
    // The text changes with the cycle time, and resolving a port's link
    // costs system calls: once a cycle is enough.
    if (polling.slot == SLOT_STATUS || linkShownAs_.isEmpty()) {
        linkShownAs_ = session_.command().pollingText(cycleSeconds_);
        showLinkStatus(linkShownAs_);
    }
}

void MainWindow::addDiagnostic(const QString& line) {
    diagnostics_.append(line);
    // Only the newest block is ever shown.
    if (diagnostics_.size() > 64) {
        diagnostics_.remove(0, 32);
        diagnosticsSeen_ = std::max(0, diagnosticsSeen_ - 32);
    }
}

void MainWindow::showReadBackLinkStatus() {
    const int count = static_cast<int>(diagnostics_.size());
    if (session_.gpibAvailable() && count != diagnosticsSeen_) {
        // The last call wrote a diagnostic: show its block (four lines, the
        // error name third).
        diagnosticsSeen_ = count;
        if (count >= 4)
            showLinkStatus(gpibDiagnosticText(session_.command().name(), diagnostics_[count - 4],
                                              diagnostics_[count - 2]));
    } else {
        showLinkStatus(session_.command().pollingText(cycleSeconds_));
    }
}

void MainWindow::logStray(const QByteArray& line, const QString& why) {
    ++strayLines_;
    const QString trimmed = trimAnswer(fromCp1252(line));
    // The source's own line, so "> " as its answers, with why it is not used.
    if (terminal_)
        terminal_->logLine("> " + trimmed + "  (" +
                           clock_->nowUtc().toLocalTime().toString("HH:mm:ss.zzz") +
                           " stray: " + why + " - not used)");
    // Late answers come as strays: the status bar says how late they are,
    // while the window polls (a test run's lines say nothing about it).
    const std::int64_t now = clock_->monotonicMs();
    if (connected && lateAnswers_.misplaced(queries_.lateness(trimmed, now), now))
        showStatusNote(answersLateText(static_cast<int>(lateAnswers_.latenessMs())));
}

bool MainWindow::answerFitsSlot(const QString& trimmed) {
    const char* unit = slotAnswerUnit(polling.slot);
    if (!unit || answerUnitFits(trimmed, QString::fromLatin1(unit)))
        return true;
    terminalLine(terminal_,
                 "answer \"" + trimmed + "\" does not fit " +
                     fromCp1252(polling.queries[static_cast<std::size_t>(polling.slot)]).trimmed() +
                     " - not shown");
    const std::int64_t now = clock_->monotonicMs();
    // A test run's answers arrive while the window is disconnected; they say
    // nothing about the polling.
    if (connected && lateAnswers_.misplaced(queries_.lateness(trimmed, now), now))
        showStatusNote(answersLateText(static_cast<int>(lateAnswers_.latenessMs())));
    return false;
}

QString MainWindow::idleLinkText() const {
    return session_.command().idleText();
}
