/*
 * Works out from a station's settings its name and the places its history uses.
 */
#include "station.h"

#include "runhistory.h"
#include "stationkey.h"

#include <QDir>
#include <QFileInfo>

QString stationName(const StationSettings& station) {
    return stationDisplayName(station);
}

HistoryPlace historyPlace(const StationSettings& station) {
    HistoryPlace place;
    place.file = historyFileName();
    place.server = station.historyServer;
    place.keyFile = defaultStationKeyFile();
    // The default stands unless the settings name a key. With station file /line/a.ini, "keys/a"
    // becomes /line/keys/a; filePath() returns an absolute name unchanged.
    if (!station.historyKeyFile.isEmpty())
        // A relative name is taken from the station file's folder.
        place.keyFile = station.file.isEmpty()
                            ? station.historyKeyFile
                            : QFileInfo(station.file).dir().filePath(station.historyKeyFile);
    return place;
}

HistoryPlace localHistoryPlace(const QString& file) {
    HistoryPlace place;
    place.file = file;
    place.keyFile = defaultStationKeyFile();
    return place;
}
