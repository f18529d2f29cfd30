// Reading the source's answers: whether an answer has the form its query
// asks for, and what it says (a number in base units, a switch, the status
// word, the identification, the options). Plain functions; the controller
// applies them and writes the model.
#pragma once

#include "sourcemodel.h"
#include "sourceprofile.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

// The answer with every character of code 32 or below removed from both ends.
QString trimAnswer(const QString& text);
// A line from the source as its Windows-1252 text, trimmed as trimAnswer
// trims (bytes of 32 or below are those characters): one pass, one string.
QString trimmedAnswer(QByteArrayView line);
// The text a field shows for a Measured, Setpoint, Angle or Gain answer:
// the first 8 characters, or the first 5 and "°" or "%".
QString fieldText(AnswerKind kind, const QString& trimmed);
// How a setting's value is cut for its field: Angle, Gain or Setpoint.
AnswerKind settingKind(Setting setting);
// A switch answer reads "on": the first 8 characters are "1" (the output
// of option 1: the whole answer is "1").
bool switchOn(Switch which, const QString& trimmed);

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
Identification splitIdentification(const QString& trimmed,
                                   const SourceProfile& profile = SourceProfile::tez());

// Options answer, searched within its first 80 characters.
SourceOptions decodeOptions(const QString& trimmed,
                            const SourceProfile& profile = SourceProfile::tez());

// The number in a measured answer in base units: "230.0V" 230, "12.50mA"
// 0.0125, "0.980" 0.98. NaN when the answer does not start with a number or
// the number is not finite.
double measuredNumber(const QString& trimmed);

// The answer has the form its query asks for, and nothing more: one finite
// number with the entry's unit (a prefix "m", "k" or "u" allowed) for
// values, "0" or "1" for switches, a whole number for the status word,
// "maker,model,..." for the identification, anything for the options (an
// empty answer is a source without options). Two answers run together, a
// number with something after its unit, an error text: no fit.
// Number, when given, receives what measuredNumber reads from an answer
// that fits a value's entry, and NaN for any other.
bool answerFits(const ProfileQuery& entry, const QString& trimmed, double* number = nullptr);
// The same for the polling slot's entry.
bool answerFitsSlot(std::int32_t slot, const QString& trimmed,
                    const SourceProfile& profile = SourceProfile::tez());
