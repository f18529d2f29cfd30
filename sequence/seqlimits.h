// The station's limits applied to a sequence before it is downloaded: each
// step's setpoint is checked as the setting command it stands for.
#pragma once

#include "rowtable.h"
#include "stationsettings.h"

#include <QString>

// Empty when every step the transfer would send (up to the first "END")
// stays within the station's limits; otherwise the refusal, naming the
// first row that does not, e.g. "Sequence row 3 (UAC 300) refused: above
// the station's MaxVoltageAC 250 V (/home/u/.config/tez-control/station.ini)".
QString sequenceLimitRefusal(const RowTable& table, const StationSettings& station);
