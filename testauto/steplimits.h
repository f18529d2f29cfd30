// The gate to the source applied to a test's steps when the test is loaded,
// before a byte is sent: a step it would refuse whatever the run brings
// refuses the test. What only the run knows (a value from a variable, a
// sequence downloaded elsewhere) is judged by the gate as each line goes.
#pragma once

#include "rowtable.h"

#include <QStringList>

class Session;

// One line per refused step: "Step 3: 'SOUR:VOLTAC,300' not sent: above the
// station's MaxVoltageAC 250 V (station file ...)". Every row counts, not
// only those up to "END": a "GOTO" may reach a row after it. "@COM" and
// "@GPIB" steps count where they reach the source itself.
QStringList stepLimitRefusals(const RowTable& steps, Session& session);
