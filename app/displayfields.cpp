/*
 * Turns a table cell into the object name of its field by joining the row's word, the column
 * number and a suffix. The arrays are indexed by row, so their order must follow the numbering of
 * the quantities and settings, and a row is used without a range check.
 */
#include "displayfields.h"

const std::array<const char*, QUANTITY_COUNT> QUANTITY_CAPTIONS = {"U",   "I",  "PW", "PVA",
                                                                   "PRW", "IP", "PF", "CF"};

namespace {

const char* const QUANTITY_NAMES[QUANTITY_COUNT] = {
    "voltage",       "current",     "activePower", "apparentPower",
    "reactivePower", "peakCurrent", "powerFactor", "crestFactor",
};
const char* const SETTING_NAMES[SETTING_COUNT] = {
    "acVoltage", "dcVoltage",  "current",     "frequency", "angle",
    "powerMax",  "currentMax", "currentTime", "gain",
};

} // namespace

QString fieldObjectName(FieldRef cell) {
    switch (cell.table) {
    case FieldRef::Table::Measured:
        return QString::fromLatin1(QUANTITY_NAMES[cell.row]) + QString::number(cell.column) +
               QLatin1String("Field");
    case FieldRef::Table::Setpoint:
        // Row 1 in column 2 gives dcVoltage2Edit, while the all-phase column adds no number.
        return QString::fromLatin1(SETTING_NAMES[cell.row]) +
               (cell.column == ALL_PHASES ? QString() : QString::number(cell.column)) +
               QLatin1String("Edit");
    default:
        break;
    }
    return QString();
}
