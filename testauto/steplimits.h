// The station's limits on a test's steps: the steps that write their value
// out are checked when the test is loaded, before a byte is sent; the ones
// whose value comes from a variable as they are sent (TestEngine's source
// command check).
#pragma once

#include "rowtable.h"
#include "stationsettings.h"

#include <QString>
#include <QStringList>

// One line per refused step: "Step 3: SOUR:VOLTAC,300 refused: above the
// station's MaxVoltageAC 250 V (...)". Every row counts, not only those up
// to "END": a "GOTO" may reach a row after it.
QStringList stepLimitRefusals(const RowTable& steps, const StationSettings& station);

// Why a command line for the source may not be sent; empty when it may.
QString sourceCommandRefusal(const QString& commandLine, const StationSettings& station);
