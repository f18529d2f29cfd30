// The station's safe state on the wire: the lines that put the source in a
// safe state when a run is cut short.
#pragma once

#include "stationsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

class Link;

// The lines as their bytes go out (Windows-1252), without line ends; blank
// lines left out.
QList<QByteArray> safeStateWireLines(const StationSettings& station);
// The lines for messages and report rows: "OUTP,0", several joined by " / ".
QString safeStateText(const StationSettings& station);
// Sends every line, each with the command line end, ahead of whatever
// waits on Link. Raises ComPortError when the link cannot carry them.
void sendSafeState(Link& link, const StationSettings& station);
