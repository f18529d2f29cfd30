// What the source reports, by name: its measured quantities per phase, its
// settings (all phases and per phase), its switches and its status word. A
// ValueRef names one of them wherever the program speaks of a value (the
// model, the profile, the panels' fields, the recording's columns).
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
// Column 0 is the all-phase setting, 1-3 the phases' own.
constexpr int SETTING_COLUMNS = 4;
constexpr int ALL_PHASES = 0;
// PMax, IMax and ITime have the all-phase setting only.
bool settingHasPhases(Setting setting);

// The source's on/off states as its queries report them.
enum class Switch {
    Output,
    WavePlaying,
    Phase,
    Aux,
    Opt1,
};
constexpr int SWITCH_COUNT = 5;

// One value of the source.
struct ValueRef {
    enum class Table { None, Measured, Setpoint, Switch, Status };
    Table table = Table::None;
    int row = 0;    // a Quantity, a Setting or a Switch
    int column = 0; // the phase 1-3 of a measured value; 0-3 for a setpoint

    bool operator==(const ValueRef& other) const {
        return table == other.table && row == other.row && column == other.column;
    }
    bool operator!=(const ValueRef& other) const { return !(*this == other); }
};

constexpr ValueRef measuredCell(Quantity quantity, int phase) {
    return {ValueRef::Table::Measured, static_cast<int>(quantity), phase};
}
constexpr ValueRef setpointCell(Setting setting, int column) {
    return {ValueRef::Table::Setpoint, static_cast<int>(setting), column};
}
constexpr ValueRef switchCell(Switch which) {
    return {ValueRef::Table::Switch, static_cast<int>(which), 0};
}
constexpr ValueRef statusCell() {
    return {ValueRef::Table::Status, 0, 0};
}

// A measured value's unit as the recording names it ("" for a ratio).
extern const std::array<const char*, QUANTITY_COUNT> QUANTITY_UNITS;
// Short column stems: "U", "I", "P", "S", "PR", "IP", "PF", "CF".
extern const std::array<const char*, QUANTITY_COUNT> QUANTITY_SYMBOLS;

// "U1_V", "PF2": the recording's column of a quantity of a phase (1-3).
QString quantityColumn(Quantity quantity, int phase);
// The name of a setting in events and look-ups: "UAC", "IRMS2", "PHI3".
QString setpointEventName(int setting, int column);

// A value's name as the recording's columns name it, without the unit:
// "U1", "PF3", "UAC", "UAC2", "output", "aux", "status". Empty for None.
QString valueName(ValueRef ref);
// The unit of the value's number: "V", "A", "Hz", "°", "%", "s"; "" for a
// ratio, a switch or the status word.
QString valueUnit(ValueRef ref);
// The value a name (as valueName gives it, any letter case) stands for;
// Table::None when it names none.
ValueRef valueNamed(const QString& name);
