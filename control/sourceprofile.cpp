/*
 * Describes the TEZ source's command language as constant tables and builds one shared
 * SourceProfile from them. The constructor copies the polling rows into a table indexed by slot
 * and records which slots have a special role and where each block of queries ends. Callers then
 * ask by slot for the query to send, the kind of answer to expect and the value it fills, or ask
 * for the text of a setting, switch or panel command. Nothing is sent from here. The slot numbers
 * in the constructor and the row order of the table depend on each other and must change together.
 */
#include "sourceprofile.h"

#include <iterator>

namespace {

using K = AnswerKind;

// One row of the TEZ polling table, in wire order: the row's index is its
// slot. Letter case is part of each query: the source is sent them as
// written.
struct Row {
    // Sent as it stands, so it carries its own newline; the one-shot slot's is empty.
    const char* query;
    AnswerKind kind;
    ValueRef value;
    // Empty for a number without a unit, such as a power factor; null for rows whose answer is not
    // such a number, such as switches and identification.
    const char* unit;
};

constexpr ValueRef NONE{};

constexpr ValueRef m(Quantity q, int phase) {
    return measuredCell(q, phase);
}
constexpr ValueRef s(Setting setting, int column) {
    return setpointCell(setting, column);
}
constexpr ValueRef w(Switch which) {
    return switchCell(which);
}

using Q = Quantity;
using S = Setting;
using W = Switch;

// A row inserted or moved shifts the slots after it, and with them the numbers set in the
// constructor. Each one-phase block comes first in its three-phase block: slots 4 to 11 hold the
// phase 1 measurements and 12 to 27 add phases 2 and 3, while 34 to 45 hold the all-phase
// setpoints and 46 to 63 add the per-phase ones. Stopping at an earlier end is therefore enough to
// leave out the other phases.
const Row TEZ_TABLE[] = {
    {"\n", K::None, NONE, nullptr},                     // 0 never sent
    {"*tez?\n", K::Status, statusCell(), nullptr},      // 1 status word
    {"outp:stat?\n", K::Switch, w(W::Output), nullptr}, // 2
    {"wave:STAT?\n", K::Switch, w(W::WavePlaying), nullptr},
    {"meas:volt?\n", K::Measured, m(Q::Voltage, 1), "V"}, // 4 phase 1 measured values
    {"meas:curr?\n", K::Measured, m(Q::Current, 1), "A"},
    {"meas:pow?\n", K::Measured, m(Q::ActivePower, 1), "W"},
    {"meas:va?\n", K::Measured, m(Q::ApparentPower, 1), "VA"},
    {"meas:currp?\n", K::Measured, m(Q::PeakCurrent, 1), "A"},
    {"meas:pfact?\n", K::Measured, m(Q::PowerFactor, 1), ""},
    {"meas:cfact?\n", K::Measured, m(Q::CrestFactor, 1), ""},
    {"meas:revpow?\n", K::Measured, m(Q::ReactivePower, 1), "W"}, // 11
    {"meas2:volt?\n", K::Measured, m(Q::Voltage, 2), "V"},        // 12 phase 2
    {"meas2:curr?\n", K::Measured, m(Q::Current, 2), "A"},
    {"meas2:pow?\n", K::Measured, m(Q::ActivePower, 2), "W"},
    {"meas2:va?\n", K::Measured, m(Q::ApparentPower, 2), "VA"},
    {"meas2:currp?\n", K::Measured, m(Q::PeakCurrent, 2), "A"},
    {"meas2:pfact?\n", K::Measured, m(Q::PowerFactor, 2), ""},
    {"meas2:cfact?\n", K::Measured, m(Q::CrestFactor, 2), ""},
    {"meas2:revpow?\n", K::Measured, m(Q::ReactivePower, 2), "W"}, // 19
    {"meas3:volt?\n", K::Measured, m(Q::Voltage, 3), "V"},         // 20 phase 3
    {"meas3:curr?\n", K::Measured, m(Q::Current, 3), "A"},
    {"meas3:pow?\n", K::Measured, m(Q::ActivePower, 3), "W"},
    {"meas3:va?\n", K::Measured, m(Q::ApparentPower, 3), "VA"},
    {"meas3:currp?\n", K::Measured, m(Q::PeakCurrent, 3), "A"},
    {"meas3:pfact?\n", K::Measured, m(Q::PowerFactor, 3), ""},
    {"meas3:cfact?\n", K::Measured, m(Q::CrestFactor, 3), ""},
    {"meas3:revpow?\n", K::Measured, m(Q::ReactivePower, 3), "W"}, // 27
    {"SOUR:CURRCLR\n", K::None, NONE, nullptr},      // 28 only when a peak-current clear is pending
    {"", K::None, NONE, nullptr},                    // 29 the pending one-shot command goes here
    {"\n", K::None, NONE, nullptr},                  // 30 never sent
    {"*idn?\n", K::Identification, NONE, nullptr},   // 31
    {"*opt?\n", K::Options, NONE, nullptr},          // 32
    {"outp:ot1?\n", K::Switch, w(W::Opt1), nullptr}, // 33 only with the option OT1
    {"Sour:voltac?\n", K::Setpoint, s(S::AcVoltage, ALL_PHASES), "V"}, // 34 all-phase setpoints
    {"Sour:voltdc?\n", K::Setpoint, s(S::DcVoltage, ALL_PHASES), "V"},
    {"Sour:curr?\n", K::Setpoint, s(S::Current, ALL_PHASES), "A"},
    {"Sour:freq?\n", K::Setpoint, s(S::Frequency, ALL_PHASES), "Hz"},
    {"Sour:phas?\n", K::Angle, s(S::Angle, ALL_PHASES), ""},
    {"wave:gain?\n", K::Gain, s(S::Gain, ALL_PHASES), ""},
    {"Sour:powmax?\n", K::Setpoint, s(S::PowerMax, ALL_PHASES), "W"}, // 40
    {"outp:stat?\n", K::Switch, w(W::Output), nullptr},               // 41
    {"outp:phason?\n", K::Switch, w(W::Phase), nullptr},
    {"outp:aux?\n", K::Switch, w(W::Aux), nullptr},
    {"sour:currmax?\n", K::Setpoint, s(S::CurrentMax, ALL_PHASES), "A"}, // 44
    {"sour:currtime?\n", K::Setpoint, s(S::CurrentTime, ALL_PHASES), "s"},
    {"Sour1:voltac?\n", K::Setpoint, s(S::AcVoltage, 1), "V"}, // 46 per-phase setpoints
    {"Sour2:voltac?\n", K::Setpoint, s(S::AcVoltage, 2), "V"},
    {"Sour3:voltac?\n", K::Setpoint, s(S::AcVoltage, 3), "V"},
    {"Sour1:voltdc?\n", K::Setpoint, s(S::DcVoltage, 1), "V"},
    {"Sour2:voltdc?\n", K::Setpoint, s(S::DcVoltage, 2), "V"},
    {"Sour3:voltdc?\n", K::Setpoint, s(S::DcVoltage, 3), "V"},
    {"Sour1:curr?\n", K::Setpoint, s(S::Current, 1), "A"},
    {"Sour2:curr?\n", K::Setpoint, s(S::Current, 2), "A"},
    {"Sour3:curr?\n", K::Setpoint, s(S::Current, 3), "A"},
    {"Sour1:freq?\n", K::Setpoint, s(S::Frequency, 1), "Hz"},
    {"Sour2:freq?\n", K::Setpoint, s(S::Frequency, 2), "Hz"},
    {"Sour3:freq?\n", K::Setpoint, s(S::Frequency, 3), "Hz"},
    {"Sour1:phas?\n", K::Angle, s(S::Angle, 1), ""}, // 58
    {"Sour2:phas?\n", K::Angle, s(S::Angle, 2), ""},
    {"Sour3:phas?\n", K::Angle, s(S::Angle, 3), ""},
    {"wave:gain1?\n", K::Gain, s(S::Gain, 1), ""},
    {"wave:gain2?\n", K::Gain, s(S::Gain, 2), ""},
    {"wave:gain3?\n", K::Gain, s(S::Gain, 3), ""}, // 63
};
// Catches a row added or lost, but not two rows swapped.
static_assert(std::size(TEZ_TABLE) == 64);
// The polling table's size; slots beyond the rows above stay empty.
constexpr std::int32_t TEZ_TABLE_SIZE = 101;

// The setting commands of the panel, in the panel's order: the all-phase
// setpoints and the wave gains, then the per-phase setpoints.
struct SettingCommand {
    // The prefix ends with the comma, so the value follows directly; unlike the queries it has no
    // newline yet.
    ValueRef setting;
    const char* prefix;
};
// The constructor copies this order into settable_, so moving a row changes the order callers see.
// Frequency, the power and current maxima and the current time have an all-phase command only,
// even though frequency is also polled per phase.
const SettingCommand TEZ_SETTINGS[] = {
    {s(S::AcVoltage, ALL_PHASES), "SOUR:VOLTAC,"},
    {s(S::DcVoltage, ALL_PHASES), "SOUR:VOLTDC,"},
    {s(S::Current, ALL_PHASES), "SOUR:CURR,"},
    {s(S::Frequency, ALL_PHASES), "SOUR:FREQ,"},
    {s(S::Angle, ALL_PHASES), "SOUR:PHAS,"},
    {s(S::PowerMax, ALL_PHASES), "SOUR:POWMAX,"},
    {s(S::CurrentMax, ALL_PHASES), "SOUR:CURRMAX,"},
    {s(S::CurrentTime, ALL_PHASES), "SOUR:CURRTIME,"},
    {s(S::Gain, ALL_PHASES), "WAVE:GAIN,"},
    {s(S::Gain, 1), "WAVE:GAIN1,"},
    {s(S::Gain, 2), "WAVE:GAIN2,"},
    {s(S::Gain, 3), "WAVE:GAIN3,"},
    {s(S::AcVoltage, 1), "SOUR1:VOLTAC,"},
    {s(S::AcVoltage, 2), "SOUR2:VOLTAC,"},
    {s(S::AcVoltage, 3), "SOUR3:VOLTAC,"},
    {s(S::DcVoltage, 1), "SOUR1:VOLTDC,"},
    {s(S::DcVoltage, 2), "SOUR2:VOLTDC,"},
    {s(S::DcVoltage, 3), "SOUR3:VOLTDC,"},
    {s(S::Current, 1), "SOUR1:CURR,"},
    {s(S::Current, 2), "SOUR2:CURR,"},
    {s(S::Current, 3), "SOUR3:CURR,"},
    {s(S::Angle, 1), "SOUR1:PHAS,"},
    {s(S::Angle, 2), "SOUR2:PHAS,"},
    {s(S::Angle, 3), "SOUR3:PHAS,"},
};

// The switches' commands; the value "1" or "0" follows.
const char* const SWITCH_COMMANDS[SWITCH_COUNT] = {"OUTP,", nullptr, "OUTP:PHASON,", "OUTP:AUX,",
                                                   "OUTP:OT1,"};

} // namespace

// Built on the first call and then shared; the reference stays good until the program ends.
const SourceProfile& SourceProfile::tez() {
    static const SourceProfile profile;
    return profile;
}

SourceProfile::SourceProfile() {
    // The full length has to be there before the loop assigns by index.
    table_.resize(TEZ_TABLE_SIZE);
    for (std::size_t i = 0; i < std::size(TEZ_TABLE); ++i) {
        const Row& row = TEZ_TABLE[i];
        table_[i] = ProfileQuery{QByteArray(row.query), row.kind, row.value, row.unit};
    }
    for (const SettingCommand& c : TEZ_SETTINGS)
        settable_.push_back(c.setting);
    // Row numbers in TEZ_TABLE: 1 is the status query, 28 the peak clear, 29 the empty one-shot
    // row, 31 to 33 identification, options and OT1. The compiler does not check them against the
    // rows.
    statusSlot_ = 1;
    peakClearSlot_ = 28;
    oneShotSlot_ = 29;
    identificationSlot_ = 31;
    optionsSlot_ = 32;
    opt1Slot_ = 33;
    // Each end is the last slot of its block, not one past it: 11 and 27 are the reactive power
    // rows of phases 1 and 3, 45 is the current time and 63 the gain of phase 3.
    measurementEndOnePhase_ = 11;
    measurementEndThreePhase_ = 27;
    parameterEndOnePhase_ = 45;
    parameterEndThreePhase_ = 63;
}

// A slot outside the table, such as the -1 from slotReading(), gives one shared default entry, so
// callers always get a valid reference.
const ProfileQuery& SourceProfile::entry(std::int32_t slot) const {
    static const ProfileQuery none;
    if (slot < 0 || slot >= tableSize())
        return none;
    return table_[static_cast<std::size_t>(slot)];
}

std::int32_t SourceProfile::measurementEnd(bool threePhase) const {
    return threePhase ? measurementEndThreePhase_ : measurementEndOnePhase_;
}

std::int32_t SourceProfile::parameterEnd(bool threePhase) const {
    return threePhase ? parameterEndThreePhase_ : parameterEndOnePhase_;
}

int SourceProfile::phasesPolled(std::int32_t measurementEnd) const {
    // The block ends with the last phase polled.
    const ProfileQuery& last = entry(measurementEnd);
    // Slot 27 holds a phase 3 value and gives 3, slot 11 gives 1. A slot of another kind has no
    // phase in its column and counts as one phase.
    return last.kind == AnswerKind::Measured ? last.value.column : 1;
}

// Searches from slot 0 and returns the first match: the output switch is polled at 2 and 41, and 2
// is returned. Rows that fill no value share NONE, so asking for NONE finds slot 0 rather than -1.
std::int32_t SourceProfile::slotReading(ValueRef value) const {
    for (std::int32_t slot = 0; slot < tableSize(); ++slot)
        if (table_[static_cast<std::size_t>(slot)].value == value)
            return slot;
    return -1;
}

// The column takes part in the match, so AC voltage of phase 2 gives "SOUR2:VOLTAC," and not the
// all-phase prefix. A value that cannot be set gives a null string, which callers can test for.
QString SourceProfile::setpointPrefix(ValueRef setting) const {
    for (const SettingCommand& c : TEZ_SETTINGS)
        if (c.setting == setting)
            return QString::fromLatin1(c.prefix);
    return QString();
}

QString SourceProfile::switchCommand(Switch which, bool on) const {
    // The switch's enum value is the index, so SWITCH_COMMANDS must keep the order of the enum,
    // and the argument must be a real switch, as the range is not checked.
    const char* command = SWITCH_COMMANDS[static_cast<std::size_t>(which)];
    // A null entry marks a switch that is read but has no on/off command. For the others the value
    // and newline are added: switching the output on gives "OUTP,1" and the newline.
    if (!command)
        return QString();
    return QString::fromLatin1(command) + (on ? QLatin1String("1\n") : QLatin1String("0\n"));
}

// The argument goes unchanged into the two wave start commands and is ignored by the others. Each
// text returned by a case ends with its newline.
QString SourceProfile::panelCommand(PanelCommand command, const QString& argument) const {
    switch (command) {
    case PanelCommand::PeakClear:
        // Taken from the polling table, so the panel and the polling send the same text; Refresh
        // does the same with the identification query.
        return QString::fromLatin1(entry(peakClearSlot_).query);
    case PanelCommand::RangeX1:
        return QStringLiteral("SOUR:CURRRNG,0\n");
    case PanelCommand::RangeX10:
        return QStringLiteral("SOUR:CURRRNG,1\n");
    case PanelCommand::LockKeys:
        return QStringLiteral("SYST:RWL\n");
    case PanelCommand::ReleaseKeys:
        return QStringLiteral("SYST:LOC\n");
    case PanelCommand::WaveStop:
        return QStringLiteral("WAVE:STOP\n");
    case PanelCommand::WaveOnce:
        return QStringLiteral("WAVE:ONCE,") + argument + QLatin1Char('\n');
    case PanelCommand::WaveLoop:
        return QStringLiteral("WAVE:LOOP,") + argument + QLatin1Char('\n');
    case PanelCommand::Refresh:
        return QString::fromLatin1(entry(identificationSlot_).query);
    }
    // Reached only for a value none of the cases names; with no default label, compilers can warn
    // when a new command lacks its case.
    return QString();
}
