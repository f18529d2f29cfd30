// The station's name and where its history is kept.
#pragma once

#include "stationsettings.h"

#include <QString>

// [Station] Name of the station's settings; without one, the host name.
QString stationName(const StationSettings& station);

// Where a station keeps its runs.
struct HistoryPlace {
    // The local SQLite file: the whole history, and the outbox of the server.
    QString file;
    // The shared server's address; empty: none.
    QString server;
    // The station's signing key.
    QString keyFile;
};

// The per-user file, [History] Server and [History] Key (or the default key).
HistoryPlace historyPlace(const StationSettings& station);
// File alone, with the default key and no server.
HistoryPlace localHistoryPlace(const QString& file);
