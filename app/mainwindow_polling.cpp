// The main window's connection and polling: port discovery, connect and
// disconnect, the polling tick and the data handlers of both ports.
#include "mainwindow.h"

#include "channel.h"
#include "comport.h"
#include "cp1252.h"
#include "identity.h"
#include "recordingcontrol.h"
#include "terminalwindow.h"
#include "testwindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

void MainWindowLink::disconnectSource() {
    form_.disconnectClicked();
    form_.showLinkStatus(notAnsweringText());
}

void MainWindowLink::sendQuery(const QByteArray& query) {
    // Over GPIB the answer is read back right after the write and decoded
    // for this slot; on a serial link it arrives through the data handler.
    if (SERIAL)
        directSend(query);
    else
        form_.postGpibTransfer(query, true);
}

void MainWindowLink::sendCommand(const QByteArray& command) {
    if (SERIAL)
        directSend(command);
    else
        form_.postGpibTransfer(command, false);
}

void MainWindow::detectPorts() {
    PORTLIST.clear();
    tezEnumAccessiblePorts(PORTLIST);
    const QString count = QString::number(PORTLIST.size());
    for (const QString& n : std::as_const(PORTLIST)) {
        log("COM" + n + ": port found - Ports: " + count);
        if (n == PORT_STR && SERIAL) {
            sourcePort->setOpen(true);
            PORT_INIT_OK = true;
            log("COM" + n + ": port opend");
        }
    }
}

void MainWindow::connectClicked() {
    if (!SERIAL) {
        postGpibOpen(); // then clears the diagnostics list
        PORT_INIT_OK = true;
    }
    // A serial port missing or unplugged is watched for until it can be
    // opened; the connect then completes by itself.
    if (SERIAL ? openSourcePort() : PORT_INIT_OK) {
        recording->pollingStarted();
        startConnection();
        pollTimer->start();
    }
    connectButton->hide();
    disconnectButton->show();
    ISCONNECTED = true;
}

void MainWindow::disconnectClicked() {
    pollTimer->stop();
    portWatchTimer->stop();
    recording->pollingStopped();
    reconnectWhenBack_ = false;
    showValuesStale(true);
    showLinkStatus(idleLinkText());
    if (!SERIAL)
        postGpibRelease();
    ID_STR = QStringLiteral("Disconnected");
    for (QString* s : {&MAN_STR, &MOD_STR, &SER_STR, &REV_STR, &OPT_STR})
        *s = QStringLiteral("---");
    modelLabel->setText(MOD_STR);
    connectButton->show();
    disconnectButton->hide();
    ISCONNECTED = false;
}

void MainWindow::pollTick() {
    // The previous tick's write and read are still under way.
    if (!SERIAL && GPIBCALLINPROGRESS)
        return;
    try {
        tick(link_);
    } catch (const ComPortError& e) {
        // One note and a disconnect, rather than a message every tick.
        linkLost("COM" + PORT_STR + ": " + QString::fromLocal8Bit(e.what()) + " - disconnected");
        return;
    }
    tickDone();
}

void MainWindow::sourceDataAvailable() {
    receiveLine(sourcePort);
}

void MainWindow::instrumentDataAvailable() {
    // An instrument's reading is not an answer to the polling query.
    instrumentLine_ = true;
    try {
        receiveLine(instrumentPort);
    } catch (...) {
        instrumentLine_ = false;
        throw;
    }
    instrumentLine_ = false;
}

void MainWindow::receiveLine(ComPort* port) {
    const QByteArray line = port->receiveStr();
    logAnswer(fromCp1252(line));
    // The test engine reads every line too, untrimmed.
    if (testWindow) {
        testWindow->answerArrived(line);
    }
}
