/*
 * Turns the text of an answer into typed pieces, using constant tables and the arguments alone, so
 * no call depends on an earlier one. The slot number picks a row of READINGS, which tells the kind
 * of answer and, for values, the cell it belongs to. The text goes through trimAnswer first,
 * because the other functions compare and cut from the first character. answerFitsSlot judges the
 * form; the decoding functions do not, and return some result for whatever they are given.
 */
#include "answerdecoder.h"

#include "linkstatus.h"
#include "querytable.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

using K = AnswerKind;

// Slot -> reading, slots 0 to 63; every other slot reads nothing.
const SlotReading READINGS[64] = {
    {K::None, {}},
    {K::Status, {}},
    {K::OutputToggle, {}},
    {K::WaveState, {}},
    // 4-11 phase 1: U, I, PW, PVA, IP, PF, CF, PRW
    {K::Measured, measuredCell(Quantity::Voltage, 1)},
    {K::Measured, measuredCell(Quantity::Current, 1)},
    {K::Measured, measuredCell(Quantity::ActivePower, 1)},
    {K::Measured, measuredCell(Quantity::ApparentPower, 1)},
    {K::Measured, measuredCell(Quantity::PeakCurrent, 1)},
    {K::Measured, measuredCell(Quantity::PowerFactor, 1)},
    {K::Measured, measuredCell(Quantity::CrestFactor, 1)},
    {K::Measured, measuredCell(Quantity::ReactivePower, 1)},
    // 12-19 phase 2
    {K::Measured, measuredCell(Quantity::Voltage, 2)},
    {K::Measured, measuredCell(Quantity::Current, 2)},
    {K::Measured, measuredCell(Quantity::ActivePower, 2)},
    {K::Measured, measuredCell(Quantity::ApparentPower, 2)},
    {K::Measured, measuredCell(Quantity::PeakCurrent, 2)},
    {K::Measured, measuredCell(Quantity::PowerFactor, 2)},
    {K::Measured, measuredCell(Quantity::CrestFactor, 2)},
    {K::Measured, measuredCell(Quantity::ReactivePower, 2)},
    // 20-27 phase 3
    {K::Measured, measuredCell(Quantity::Voltage, 3)},
    {K::Measured, measuredCell(Quantity::Current, 3)},
    {K::Measured, measuredCell(Quantity::ActivePower, 3)},
    {K::Measured, measuredCell(Quantity::ApparentPower, 3)},
    {K::Measured, measuredCell(Quantity::PeakCurrent, 3)},
    {K::Measured, measuredCell(Quantity::PowerFactor, 3)},
    {K::Measured, measuredCell(Quantity::CrestFactor, 3)},
    {K::Measured, measuredCell(Quantity::ReactivePower, 3)},
    // 28-30: commands without answer
    {K::None, {}},
    {K::None, {}},
    {K::None, {}},
    {K::Identification, {}},
    {K::Options, {}},
    {K::Opt1Toggle, {}},
    // 34-40 all-phase setpoints
    {K::Setpoint, setpointCell(Setting::AcVoltage, ALL_PHASES)},
    {K::Setpoint, setpointCell(Setting::DcVoltage, ALL_PHASES)},
    {K::Setpoint, setpointCell(Setting::Current, ALL_PHASES)},
    {K::Setpoint, setpointCell(Setting::Frequency, ALL_PHASES)},
    {K::Angle, setpointCell(Setting::Angle, ALL_PHASES)},
    {K::Gain, setpointCell(Setting::Gain, ALL_PHASES)},
    {K::Setpoint, setpointCell(Setting::PowerMax, ALL_PHASES)},
    // 41-45
    {K::OutputToggle, {}},
    {K::PhaseToggle, {}},
    {K::AuxToggle, {}},
    {K::Setpoint, setpointCell(Setting::CurrentMax, ALL_PHASES)},
    {K::Setpoint, setpointCell(Setting::CurrentTime, ALL_PHASES)},
    // 46-57 per-phase UAC, UDC, Irms, Freq
    {K::Setpoint, setpointCell(Setting::AcVoltage, 1)},
    {K::Setpoint, setpointCell(Setting::AcVoltage, 2)},
    {K::Setpoint, setpointCell(Setting::AcVoltage, 3)},
    {K::Setpoint, setpointCell(Setting::DcVoltage, 1)},
    {K::Setpoint, setpointCell(Setting::DcVoltage, 2)},
    {K::Setpoint, setpointCell(Setting::DcVoltage, 3)},
    {K::Setpoint, setpointCell(Setting::Current, 1)},
    {K::Setpoint, setpointCell(Setting::Current, 2)},
    {K::Setpoint, setpointCell(Setting::Current, 3)},
    {K::Setpoint, setpointCell(Setting::Frequency, 1)},
    {K::Setpoint, setpointCell(Setting::Frequency, 2)},
    {K::Setpoint, setpointCell(Setting::Frequency, 3)},
    // 58-63 per-phase angles and gains
    {K::Angle, setpointCell(Setting::Angle, 1)},
    {K::Angle, setpointCell(Setting::Angle, 2)},
    {K::Angle, setpointCell(Setting::Angle, 3)},
    {K::Gain, setpointCell(Setting::Gain, 1)},
    {K::Gain, setpointCell(Setting::Gain, 2)},
    {K::Gain, setpointCell(Setting::Gain, 3)},
};

// An index one past the last revision character, so indexes up to 48 count.
constexpr int IDN_REVISION_END = 49;
constexpr int OPTIONS_SEARCH_WIDTH = 80;

} // namespace

const QString THREE_PHASE_MARKER = QStringLiteral("3P");

// The masks are single bits, so several entries can apply at once: a word of 9 is 8 + 1 and
// matches olPhase1Indicator and ccPhase1Indicator.
const std::array<StatusIndicator, 6> STATUS_INDICATORS = {{
    {1, "olPhase1Indicator"},
    {2, "olPhase3Indicator"},
    {4, "olPhase2Indicator"},
    {8, "ccPhase1Indicator"},
    {16, "ccPhase2Indicator"},
    {32, "ccPhase3Indicator"},
}};

SlotReading slotReading(std::int32_t slot) {
    // Any number may come in, negative ones too, so both ends are checked before indexing. The
    // empty result has kind None.
    if (slot < 0 || slot >= static_cast<std::int32_t>(std::size(READINGS)))
        return {};
    return READINGS[slot];
}

// Two indexes close in on the text: " 1\r\n" gives first 1 and last 2, so "1" remains. Text made
// up only of such characters makes them meet and gives an empty string.
QString trimAnswer(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// The text is cut, not rounded: as an Angle "120.25" shows "120.2°". Shorter text stays whole, and
// the sign is added even to an empty answer.
QString fieldText(AnswerKind kind, const QString& trimmed) {
    switch (kind) {
    case K::Angle:
        return trimmed.left(5) + QChar(0x00B0);
    case K::Gain:
        return trimmed.left(5) + QLatin1Char('%');
    default:
        return trimmed.left(8);
    }
}

// Only a lone "1" is on; "10", "1.0" and an empty answer read as off.
bool toggleOn(AnswerKind kind, const QString& trimmed) {
    if (kind == K::Opt1Toggle)
        return trimmed == QLatin1String("1");
    return trimmed.left(8) == QLatin1String("1");
}

std::int32_t statusWord(const QString& trimmed) {
    bool ok = false;
    // Eight characters hold at most 99999999, which fits an int. A failed conversion gives 0, the
    // same as a true 0; answerFitsSlot can tell the two apart.
    const int value = trimmed.left(8).toInt(&ok, 10);
    return ok ? value : 0;
}

Identification splitIdentification(const QString& trimmed) {
    const QStringList parts = trimmed.split(QLatin1Char(','));
    Identification id;
    // value() gives an empty string for a part that is not there, where operator[] would need it
    // to exist.
    id.manufacturer = parts.value(0);
    id.model = parts.value(1);
    id.serial = parts.value(2);
    if (parts.size() > 3) {
        // Everything after the third comma, fifth part and commas included.
        const qsizetype start = parts[0].size() + parts[1].size() + parts[2].size() + 3;
        // For "AB,M1,77,1.0" start is 2 + 2 + 2 + 3 = 9, and up to 40 characters are taken from
        // there. The test matters: a start of 50 would give mid() a length of -1, which means the
        // whole rest.
        if (start < IDN_REVISION_END)
            id.revision = trimmed.mid(start, IDN_REVISION_END - start);
    }
    return id;
}

Options decodeOptions(const QString& trimmed, const QString& threePhaseMarker) {
    const QString searched = trimmed.left(OPTIONS_SEARCH_WIDTH);
    Options o;
    // Every string contains the empty string, so without the first test an empty marker would
    // report three phases.
    o.threePhase = !threePhaseMarker.isEmpty() && searched.contains(threePhaseMarker);
    o.currentRange = searched.contains(QLatin1String("CR2"));
    o.output1 = searched.contains(QLatin1String("OT1"));
    return o;
}

namespace {

// The number the text starts with, when it starts with a finite one.
bool leadingFiniteNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double value = m.captured(0).toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

bool answerFitsSlot(std::int32_t slot, const QString& trimmed) {
    switch (slotReading(slot).kind) {
    // Also reached for slots outside the table, so any text fits those.
    case K::None:
        return true;
    case K::Status: {
        bool ok = false;
        trimmed.toInt(&ok, 10);
        return ok;
    }
    case K::OutputToggle:
    case K::WaveState:
    case K::Opt1Toggle:
    case K::PhaseToggle:
    case K::AuxToggle:
        return trimmed == QLatin1String("0") || trimmed == QLatin1String("1");
    case K::Measured:
    case K::Setpoint:
    case K::Angle:
    case K::Gain: {
        if (!leadingFiniteNumber(trimmed))
            return false;
        // A null unit means the slot has none to check, and the leading number alone decides.
        const char* unit = slotAnswerUnit(slot);
        return !unit || answerUnitFits(trimmed, QString::fromLatin1(unit));
    }
    case K::Identification:
        // The second test keeps out a number that happens to contain a comma, such as "1,5".
        return trimmed.contains(QLatin1Char(',')) && !leadingFiniteNumber(trimmed);
    case K::Options:
        return !trimmed.isEmpty();
    }
    return false;
}
