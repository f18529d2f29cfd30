/*
 * Takes the recorded station name from stationDisplayName, adding nothing itself.
 */
#include "station.h"

QString stationName(const StationSettings& station) {
    return stationDisplayName(station);
}
