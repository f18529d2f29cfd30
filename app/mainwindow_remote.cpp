// The main window's SCPI server for scripts: started from --listen or the
// station file, its clients and lock in the status bar, their lines in the
// terminal, and who holds the polling.
#include "mainwindow.h"

#include "guard.h"
#include "recordingcontrol.h"
#include "recordtarget.h"
#include "remoteoptions.h"
#include "remoteserver.h"
#include "terminalwindow.h"
#include "windowbackend.h"

#include <QLabel>
#include <QStatusBar>

// An empty result means the recording has started; any other text is the reason it has not. The
// checks run from cheap to final: a recording in progress, then the target file, then the start
// itself, whose failure is told in the recorder's own words.
QString WindowBackend::startRecording(const QString& file, const QString&) {
    if (recording_.recorder().recording())
        return QStringLiteral("already recording to %1").arg(recording_.recorder().fileName());
    // As --record names it: a file there is kept.
    if (const QString problem = recordTargetProblem(file); !problem.isEmpty())
        return problem;
    if (!recording_.startRecording(recordFileName(file, false)))
        return recording_.recorder().error();
    return {};
}

// Answers like startRecording: empty on success, else the reason. A stop with nothing running is
// refused, so a script learns that there was no recording to end.
QString WindowBackend::stopRecording(const QString&) {
    if (!recording_.recorder().recording())
        return QStringLiteral("nothing is being recorded");
    recording_.stopRecording();
    return {};
}

RemoteBackend::RecordingState WindowBackend::recordingState() const {
    return {recording_.recorder().recording(), recording_.recorder().fileName()};
}

// Ends in one of three ways: quietly without a server, with a reported reason, or with a listening
// server shown in the status bar. It dereferences the recording control, which must therefore
// exist before this is called.
void MainWindow::startRemoteServer(const QString& listenOption) {
    QString error;
    const auto address = remoteListenAddress(listenOption, session_.station.remoteListen, &error);
    if (!address) {
        // No address and no error means that no server was asked for, so nothing is reported.
        if (!error.isEmpty())
            refuseRemoteServer(error);
        return;
    }
    // The server is built on the backend, so the backend is made first and, when listening fails,
    // dropped last.
    remoteBackend_ = std::make_unique<WindowBackend>(controller_, *recording);
    remoteServer_ = std::make_unique<RemoteServer>(*remoteBackend_);
    if (!remoteServer_->listen(*address, &error)) {
        remoteServer_.reset();
        remoteBackend_.reset();
        refuseRemoteServer(QStringLiteral("cannot listen on %1").arg(error));
        return;
    }
    // The label is made only once the server listens, so a refused start adds nothing to the
    // status bar.
    remoteLabel = new QLabel(this);
    remoteLabel->setObjectName("remoteLabel");
    statusBar()->addPermanentWidget(remoteLabel);
    connect(remoteServer_.get(), &RemoteServer::clientsChanged, this,
            [this] { showRemoteClients(); });
    // The terminal marks each remote line with its client, "[remote 1]
    // SOUR:VOLTAC,230", and its answer as the source's answers are marked,
    // "[remote 1] > 230.0V"; the server's own notes as the program's, "# ...".
    if (terminal_) {
        // The terminal is the context object of these connections: Qt drops them when it is
        // destroyed, so no lambda logs to a terminal that is gone.
        connect(remoteServer_.get(), &RemoteServer::logged, terminal_,
                [this](const QString& text) { terminal_->logLine("# " + text); });
        connect(remoteServer_.get(), &RemoteServer::traffic, terminal_,
                [this](const QString& client, const QString& text, bool fromClient) {
                    // One arg() call with all three texts fills the places in a single pass, so a
                    // "%2" inside a client's line stays as it was sent.
                    terminal_->logLine(
                        QStringLiteral("[%1] %2%3")
                            .arg(client, fromClient ? QString() : QStringLiteral("> "), text));
                });
        connect(remoteBackend_.get(), &ControllerBackend::logged, terminal_,
                [this](const QString& line) { terminal_->logLine("# " + line); });
        terminal_->logLine(
            QStringLiteral("# SCPI server listening on %1").arg(remoteServer_->address().text()));
    }
    // Shows the address at once, without waiting for a first client to raise clientsChanged.
    showRemoteClients();
}

void MainWindow::refuseRemoteServer(const QString& why) {
    const QString text = QStringLiteral("No SCPI server: %1").arg(why);
    if (terminal_)
        terminal_->logLine("# " + text);
    tezReportError(text);
}

void MainWindow::showRemoteClients() {
    if (!remoteLabel || !remoteServer_)
        return;
    QString text = QStringLiteral("SCPI %1").arg(remoteServer_->address().text());
    const QString clients = remoteServer_->summary();
    // The separator comes only with a summary; without one the label holds just "SCPI" and the
    // address.
    if (!clients.isEmpty())
        text += QStringLiteral(" \u00b7 ") + clients;
    remoteLabel->setText(text);
}

// An empty holder hides the label; its text is set regardless, which does not show while it is
// hidden.
void MainWindow::showPollingHolder() {
    const QString holder = model_.pollingHolder();
    pollingHeldLabel->setVisible(!holder.isEmpty());
    pollingHeldLabel->setText(QStringLiteral("Polling held by %1").arg(holder));
}
