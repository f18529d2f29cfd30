// The main window's measured values and setpoints are two tables of fields:
// measured values by quantity and phase, setpoints by setting and column
// (column 0 the all-phase field, 1-3 the phases). The answer decoder and the
// setpoint commands name a cell of a table, never a widget.
#pragma once

#include <QString>

#include <array>

constexpr int PHASE_COUNT = 3;

enum class Quantity {
    Voltage,
    Current,
    ActivePower,
    ApparentPower,
    ReactivePower,
    PeakCurrent,
    PowerFactor,
    CrestFactor,
};
constexpr int QUANTITY_COUNT = 8;
// Row captions as the main window shows them.
extern const std::array<const char*, QUANTITY_COUNT> QUANTITY_CAPTIONS;

enum class Setting {
    AcVoltage,
    DcVoltage,
    Current,
    Frequency,
    Angle,
    PowerMax,
    CurrentMax,
    CurrentTime,
    Gain, // the wave player's gains
};
constexpr int SETTING_COUNT = 9;
constexpr int SETTING_COLUMNS = 4;
constexpr int ALL_PHASES = 0;
// PMax, IMax and ITime have the all-phase field only.
bool settingHasPhases(Setting setting);

// One cell of either table.
struct FieldRef {
    enum class Table { None, Measured, Setpoint };
    Table table = Table::None;
    int row = 0;    // a Quantity or a Setting
    int column = 0; // the phase 1-3 of a measured value; 0-3 for a setpoint
};

constexpr FieldRef measuredCell(Quantity quantity, int phase) {
    return {FieldRef::Table::Measured, static_cast<int>(quantity), phase};
}
constexpr FieldRef setpointCell(Setting setting, int column) {
    return {FieldRef::Table::Setpoint, static_cast<int>(setting), column};
}

// The Qt object name of a cell's field: "voltage2Field", "acVoltageEdit",
// "acVoltage3Edit", "gain1Edit".
QString fieldObjectName(FieldRef cell);
