// The main window's connection and polling: port discovery, connect and
// disconnect, the polling tick, and what comes back from the source.
#include "mainwindow.h"

#include "answerdecoder.h"
#include "comport.h"
#include "controlspanel.h"
#include "cp1252.h"
#include "guard.h"
#include "headerpanel.h"
#include "recordingcontrol.h"
#include "seriallink.h"
#include "sourcegate.h"
#include "terminalwindow.h"

#include <QTimer>

void MainWindowLink::disconnectSource() {
    form_.sourceWentSilent();
}

void MainWindow::sourceWentSilent() {
    recording->linkLost();
    disconnectClicked();
    showLinkStatus(notAnsweringText());
    reconnectWhenBack_ = true;
}

void MainWindowLink::sendQuery(const QByteArray& query) {
    const std::int32_t slot = form_.polling.slot;
    MainWindow& form = form_;
    form_.session().command().ask(
        query, &form_,
        [&form, slot](const LinkAnswer& answer) {
            tezGuard([&] { form.pollAnswer(slot, answer); });
        },
        PollingCycle::ANSWER_TIMEOUT_MS);
}

void MainWindowLink::sendCommand(const QByteArray& command) {
    // A command queued while disconnected may meet limits set since.
    try {
        form_.session().command().send(command);
    } catch (const GateRefusal& refusal) {
        form_.log(refusal.message());
        form_.showStatusNote(refusal.message());
    }
}

void MainWindow::detectPorts() {
    QStringList& ports = session_.portList;
    ports.clear();
    tezEnumAccessiblePorts(ports);
    const QString count = QString::number(ports.size());
    for (const QString& n : std::as_const(ports)) {
        log("COM" + n + ": port found - Ports: " + count);
        if (n == session_.settings.port && session_.commandIsSerial()) {
            sourcePort->setOpen(true);
            log("COM" + n + ": port opend");
        }
    }
}

void MainWindow::connectClicked() {
    // A serial port missing or unplugged is watched for until it can be
    // opened; the connect then completes by itself. One that waiting cannot
    // bring (no permission, held by another program) leaves the window
    // disconnected, the reason in the status bar.
    const SourceOpening opening = openSourcePort();
    if (opening == SourceOpening::Failed)
        return;
    if (opening == SourceOpening::Opened) {
        recording->pollingStarted();
        polling.startConnection();
        lastTickMs_ = -1;
        pollTimer->start();
    }
    controls_->showToggle(ControlsPanel::Toggle::Connection, true);
    connected = true;
}

void MainWindow::disconnectClicked() {
    pollTimer->stop();
    portWatchTimer->stop();
    recording->pollingStopped();
    reconnectWhenBack_ = false;
    showValuesStale(true);
    showLinkStatus(idleLinkText());
    session_.command().release();
    session_.identity = SourceIdentity::disconnected();
    header_->showModel(session_.identity.model);
    controls_->showToggle(ControlsPanel::Toggle::Connection, false);
    connected = false;
}

void MainWindow::pollTick() {
    // The previous tick's query is still under way on a link that reads its
    // answers back: the slot waits for it.
    if (session_.command().busy())
        return;
    try {
        polling.tick(link_);
    } catch (const ComPortError& e) {
        // One note and a disconnect, rather than a message every tick.
        linkLost("COM" + session_.settings.port + ": " + QString::fromLocal8Bit(e.what()) +
                 " - disconnected");
        return;
    }
    tickDone();
}

void MainWindow::pollAnswer(std::int32_t slot, const LinkAnswer& answer) {
    if (answer.outcome == LinkAnswer::Outcome::Lost || !connected)
        return;
    const QString text = fromCp1252(answer.line);
    // An answer that does not fit its slot is no answer to its query: it is
    // logged and read into nothing.
    const bool fits = answer.answered() && ::answerFitsSlot(slot, trimAnswer(text));
    if (answer.answered() && !fits)
        logStray(answer.line,
                 "does not fit " +
                     fromCp1252(polling.queries[static_cast<std::size_t>(slot)]).trimmed());
    if (fits) {
        // The tick may have moved on meanwhile: the answer is read for the
        // slot its query was sent for.
        polling.slot = slot;
        lastReadingUtc_ = clock_->nowUtc();
        showAnswer(text);
    }
    if (slot == SLOT_STATUS)
        polling.statusAnswered(fits, link_);
    if (connected && session_.command().readsBack())
        showReadBackLinkStatus();
}

void MainWindow::lineArrived(const QByteArray& line, bool fromInstrument) {
    // No query waited for the line, or it came after its query had timed
    // out: it is logged and never read into a field or the recording.
    logStray(line, fromInstrument ? QStringLiteral("instrument, no query waiting")
                                  : QStringLiteral("no query waiting"));
}
