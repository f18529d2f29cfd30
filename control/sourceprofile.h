// The protocol of one source family as data: the polling table (each query,
// what its answer is read as, the value it fills and the unit it carries),
// the places of the cycle with a role of their own, and the commands the
// panel sends. The polling, the answer reading and the panel ask the profile
// by name ("the query of U of phase 2", "the AC voltage setpoint command");
// only the profile knows slot numbers and command texts.
//
// Immutable; one instance per family, shared by everyone.
#pragma once

#include "quantities.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// How the answer to a query is read.
enum class AnswerKind {
    None,           // nothing beyond the transcript
    Status,         // the status word: a whole number
    Switch,         // "1" on, "0" off (the switch in the entry's value)
    Measured,       // a number with its unit; shown as its first 8 characters
    Identification, // "maker,model,serial,revision"
    Options,        // the options answer; any text, none included
    Setpoint,       // a number with its unit; first 8 characters
    Angle,          // a number; first 5 characters and "°"
    Gain,           // a number; first 5 characters and "%"
};

// One entry of the polling table.
struct ProfileQuery {
    // The line as it goes on the wire, letter case and "\n" included; empty
    // where the slot sends no query.
    QByteArray query;
    AnswerKind kind = AnswerKind::None;
    // The value the answer fills (measured values, setpoints, switches, the
    // status word); Table::None otherwise.
    ValueRef value;
    // The unit after the answer's number ("V"; "mA" fits "A"); "" a bare
    // number; nullptr where the form is not a number with a unit.
    const char* unit = nullptr;
};

// Commands of the panel that set no setpoint.
enum class PanelCommand {
    PeakClear, // clear the held peak current
    RangeX1,   // current range x1
    RangeX10,  // current range x10
    LockKeys,  // lock the source's key panel
    ReleaseKeys,
    WaveStop,
    WaveOnce, // argument: the wave number
    WaveLoop, // argument: the wave number
    Refresh,  // identification again, then the read-back
};

class SourceProfile {
public:
    // The TEZ family: one- and three-phase sources.
    static const SourceProfile& tez();

    // The polling table; a slot outside it has an empty entry.
    const ProfileQuery& entry(std::int32_t slot) const;
    std::int32_t tableSize() const { return static_cast<std::int32_t>(table_.size()); }

    // Places of the cycle with a role of their own.
    std::int32_t statusSlot() const { return statusSlot_; }
    // The peak-current clear, sent only when one is pending.
    std::int32_t peakClearSlot() const { return peakClearSlot_; }
    // The end slot, where the panel's pending command goes.
    std::int32_t oneShotSlot() const { return oneShotSlot_; }
    std::int32_t identificationSlot() const { return identificationSlot_; }
    std::int32_t optionsSlot() const { return optionsSlot_; }
    // Polled only when the source reports the option of output 1.
    std::int32_t opt1Slot() const { return opt1Slot_; }
    // The last slot of the measurement block and of the parameter block.
    std::int32_t measurementEnd(bool threePhase) const;
    std::int32_t parameterEnd(bool threePhase) const;
    // How many phases a measurement block ending at MeasurementEnd polls.
    int phasesPolled(std::int32_t measurementEnd) const;
    // The slot whose query reads Value; -1 when none does (the first of
    // two, for the output's state, which is read in both blocks).
    std::int32_t slotReading(ValueRef value) const;

    // The command a setpoint field sends, up to its value: "SOUR:VOLTAC,".
    // Empty for a value that is no setting.
    QString setpointPrefix(ValueRef setting) const;
    // The settings the panel can send, in the panel's order.
    const std::vector<ValueRef>& settableValues() const { return settable_; }
    // "OUTP,1\n": the command that switches Which on or off; empty for a
    // switch the panel does not set (the wave player's state).
    QString switchCommand(Switch which, bool on) const;
    // The line of a panel command with its argument, "\n" included.
    QString panelCommand(PanelCommand command, const QString& argument = QString()) const;

    // Option markers, exact and case-sensitive, searched within the first
    // optionsSearchWidth() characters of the options answer.
    QString threePhaseMarker() const { return QStringLiteral("3P"); }
    QString currentRangeMarker() const { return QStringLiteral("CR2"); }
    QString output1Marker() const { return QStringLiteral("OT1"); }
    int optionsSearchWidth() const { return 80; }
    // The identification's revision ends at this character of the answer.
    int identificationRevisionEnd() const { return 49; }

private:
    SourceProfile();

    std::vector<ProfileQuery> table_;
    std::vector<ValueRef> settable_;
    std::int32_t statusSlot_ = 0;
    std::int32_t peakClearSlot_ = 0;
    std::int32_t oneShotSlot_ = 0;
    std::int32_t identificationSlot_ = 0;
    std::int32_t optionsSlot_ = 0;
    std::int32_t opt1Slot_ = 0;
    std::int32_t measurementEndOnePhase_ = 0;
    std::int32_t measurementEndThreePhase_ = 0;
    std::int32_t parameterEndOnePhase_ = 0;
    std::int32_t parameterEndThreePhase_ = 0;
};
