// The name this station's runs are recorded under.
#pragma once

#include <QString>

// The host name for now; the one place to read a station's own name from
// once stations have settings of their own.
QString stationName();
