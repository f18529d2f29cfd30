// Reading the source's answers: which slot's answer goes where, and how its
// text is cut. Plain functions; the main window's Log applies them.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The option marker of a three-phase source ("3P", set at start-up).
extern QString THREE_PHASE_MARKER;

// How the answer to a polling slot is read.
enum class TAnswerKind {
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

struct TSlotReading {
    TAnswerKind Kind = TAnswerKind::None;
    // Object name of the field written (measured values, setpoints, gains).
    const char* Field = nullptr;
};

// The reading of an answer while CMD holds Slot (any value).
TSlotReading SlotReading(std::int32_t Slot);

// The answer with every character of code 32 or below removed from both ends.
QString TrimAnswer(const QString& Text);
// The text a field shows for a Measured, Setpoint, Angle or Gain answer.
QString FieldText(TAnswerKind Kind, const QString& Trimmed);
// A switch answer reads "on" (OutputToggle, WaveState, PhaseToggle,
// AuxToggle: the first 8 characters are "1"; Opt1Toggle: the whole is "1").
bool ToggleOn(TAnswerKind Kind, const QString& Trimmed);

// Status word: the first 8 characters as a decimal integer, 0 when they are
// none.
std::int32_t StatusWord(const QString& Trimmed);
// The indicator each status bit shows, bit 0 first.
struct TStatusIndicator {
    std::int32_t Mask;
    const char* Indicator;
};
extern const std::array<TStatusIndicator, 6> STATUS_INDICATORS;

// Identification "maker,model,serial,revision". Parts without their comma
// stay empty; the revision ends at the answer's 49th character.
struct TIdentification {
    QString Manufacturer;
    QString Model;
    QString Serial;
    QString Revision;
};
TIdentification SplitIdentification(const QString& Trimmed);

// Options answer, searched within its first 80 characters.
struct TOptions {
    bool ThreePhase = false;
    bool CurrentRange = false; // "CR2"
    bool Output1 = false;      // "OT1"
};
TOptions DecodeOptions(const QString& Trimmed, const QString& ThreePhaseMarker);
