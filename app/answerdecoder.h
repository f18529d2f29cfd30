// Reading the source's answers: which slot's answer goes where, and how its
// text is cut. Plain functions; the main window's Log applies them.
#pragma once

#include "displayfields.h"

#include <QString>

#include <array>
#include <cstdint>

// The option marker of a three-phase source ("3P", set at start-up).
extern const QString THREE_PHASE_MARKER;

// How the answer to a polling slot is read.
enum class AnswerKind {
    None,           // nothing beyond the transcript
    Status,         // status word: the Hardware-Status indicators
    OutputToggle,   // "1": output on
    WaveState,      // "1": a wave is playing
    Measured,       // first 8 characters into a measured-value field
    Identification, // "*idn?"
    Options,        // "*opt?"
    Opt1Toggle,     // the whole answer "1": OPT1 on
    Setpoint,       // first 8 characters
    Angle,          // first 5 characters and "°"
    Gain,           // first 5 characters and "%"
    PhaseToggle,    // "1": phase on
    AuxToggle,      // "1": AUX on
};

struct SlotReading {
    AnswerKind kind = AnswerKind::None;
    // The cell written (measured values, setpoints, gains).
    FieldRef field;
};

// The reading of an answer while CMD holds Slot (any value).
SlotReading slotReading(std::int32_t slot);

// The answer with every character of code 32 or below removed from both ends.
QString trimAnswer(const QString& text);
// The text a field shows for a Measured, Setpoint, Angle or Gain answer.
QString fieldText(AnswerKind kind, const QString& trimmed);
// A switch answer reads "on" (OutputToggle, WaveState, PhaseToggle,
// AuxToggle: the first 8 characters are "1"; Opt1Toggle: the whole is "1").
bool toggleOn(AnswerKind kind, const QString& trimmed);

// Status word: the first 8 characters as a decimal integer, 0 when they are
// none.
std::int32_t statusWord(const QString& trimmed);
// The indicator each status bit shows, bit 0 first.
struct StatusIndicator {
    std::int32_t mask;
    const char* indicator;
};
extern const std::array<StatusIndicator, 6> STATUS_INDICATORS;

// Identification "maker,model,serial,revision". Parts without their comma
// stay empty; the revision ends at the answer's 49th character.
struct Identification {
    QString manufacturer;
    QString model;
    QString serial;
    QString revision;
};
Identification splitIdentification(const QString& trimmed);

// Options answer, searched within its first 80 characters.
struct Options {
    bool threePhase = false;
    bool currentRange = false; // "CR2"
    bool output1 = false;      // "OT1"
};
Options decodeOptions(const QString& trimmed, const QString& threePhaseMarker);

// The answer has the form its slot expects: a finite number (with the slot's
// unit where it has one) for values, "0" or "1" for switches, a whole number
// for the status word, "maker,model,..." for the identification. An answer
// that does not fit is no answer to that slot's query.
bool answerFitsSlot(std::int32_t slot, const QString& trimmed);
