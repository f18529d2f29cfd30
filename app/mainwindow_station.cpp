// The station's settings read into the main window's session at start-up;
// Setup > Station edits them (stationTriggered).
#include "mainwindow.h"

#include "guard.h"
#include "stationsettings.h"
#include "terminalwindow.h"

void MainWindow::loadStation() {
    QString error;
    session_.station = loadStationSettings(defaultStationFile(), &error);
    if (error.isEmpty())
        return;
    // The operator is told once, plainly, that nothing is limited until the
    // file is corrected; the terminal keeps the note.
    const QString note =
        QStringLiteral("Station file not used, so no station limits are in force: %1. "
                       "Correct it under Setup > Station.")
            .arg(error);
    if (terminal_)
        terminal_->logLine(note);
    tezReportError(note);
}
