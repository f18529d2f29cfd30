// The gate to the source applied to a whole sequence before it is
// downloaded, so that a step it would refuse stops the transfer before its
// first command rather than leave half a sequence in the source.
#pragma once

#include "rowtable.h"

#include <QString>

class SourceGate;

// Empty when the gate would let through every command the transfer sends
// (up to the first "END"); otherwise its refusal of the first one it would
// not, with the row: "Sequence row 3: 'SEQ:NEW,4' not sent: ...".
QString sequenceLimitRefusal(const RowTable& table, const SourceGate& gate);
