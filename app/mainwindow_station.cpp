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
    // The operator is told once, plainly, that the source is held until the
    // file is corrected; the terminal keeps the note.
    const QString note =
        QStringLiteral("Station file refused: %1. Until it is mended under Setup > Station, "
                       "only queries and what switches off or lowers go to the source.")
            .arg(error);
    if (terminal_)
        terminal_->logLine(note);
    tezReportError(note);
}
