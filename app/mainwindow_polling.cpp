// The main window's connection and polling: port discovery, connect and
// disconnect, the polling tick, and what comes back from the source.
#include "mainwindow.h"

#include "comport.h"
#include "controlspanel.h"
#include "cp1252.h"
#include "guard.h"
#include "headerpanel.h"
#include "recordingcontrol.h"
#include "seriallink.h"
#include "terminalwindow.h"

#include <QTimer>

void MainWindowLink::disconnectSource() {
    form_.disconnectClicked();
    form_.showLinkStatus(notAnsweringText());
}

void MainWindowLink::sendQuery(const QByteArray& query) {
    const std::int32_t slot = form_.polling.slot;
    MainWindow& form = form_;
    form_.session().command().ask(query, &form_, [&form, slot](const LinkAnswer& answer) {
        tezGuard([&] { form.pollAnswer(slot, answer); });
    });
}

void MainWindowLink::sendCommand(const QByteArray& command) {
    form_.session().command().send(command);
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
    const bool readBack = session_.command().readsBack();
    // A line link's query is given up when the next one goes: nothing to
    // show then. A link that reads back ends every query with its read.
    if (!answer.answered() && !readBack)
        return;
    // The tick was skipped meanwhile on a read-back link, so the slot is
    // still the one the query was sent for.
    polling.slot = slot;
    if (answer.answered())
        lastReadingUtc_ = clock_->nowUtc();
    showAnswer(fromCp1252(answer.line));
    if (!readBack)
        return;
    if (slot == SLOT_STATUS)
        statusAnswered(!answer.line.trimmed().isEmpty());
    if (connected)
        showReadBackLinkStatus();
}

void MainWindow::lineArrived(const QByteArray& line, bool fromInstrument) {
    // An instrument's reading is not an answer to the polling query.
    instrumentLine_ = fromInstrument;
    try {
        showAnswer(fromCp1252(line));
    } catch (...) {
        instrumentLine_ = false;
        throw;
    }
    instrumentLine_ = false;
}
