// The name this station's runs are recorded under.
#pragma once

#include "stationsettings.h"

#include <QString>

// [Station] Name of the station's settings; without one, the host name.
QString stationName(const StationSettings& station);
