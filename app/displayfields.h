// The main window's measured values and setpoints are two tables of fields:
// measured values by quantity and phase, setpoints by setting and column
// (column 0 the all-phase field, 1-3 the phases). A field shows one value of
// the source's model (ValueRef); the setpoint commands name a cell of a
// table, never a widget.
#pragma once

#include "quantities.h"

#include <QString>

#include <array>

// Row captions as the main window shows them.
extern const std::array<const char*, QUANTITY_COUNT> QUANTITY_CAPTIONS;

// A field shows one value of the model.
using FieldRef = ValueRef;

// The Qt object name of a cell's field: "voltage2Field", "acVoltageEdit",
// "acVoltage3Edit", "gain1Edit".
QString fieldObjectName(FieldRef cell);
