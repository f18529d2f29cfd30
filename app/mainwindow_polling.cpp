// The main window's connection: port discovery, connect and disconnect. The
// controller polls; the panels show its model (mainwindow_model.cpp).
#include "mainwindow.h"

#include "comport.h"
#include "recordingcontrol.h"
#include "seriallink.h"

void MainWindow::detectPorts() {
    QStringList& ports = session_.portList;
    ports.clear();
    tezEnumAccessiblePorts(ports);
    const QString count = QString::number(ports.size());
    for (const QString& n : std::as_const(ports)) {
        log("COM" + n + ": port found - Ports: " + count);
        if (n == session_.settings.port && session_.commandIsSerial() && sourcePort) {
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
    controller_.connectSource();
}

void MainWindow::disconnectClicked() {
    controller_.disconnectSource();
    // Shown grey also when nothing was polled.
    showValuesStale(true);
}
