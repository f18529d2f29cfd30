#include "answerdecoder.h"

#include "cp1252.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

const std::array<StatusIndicator, 6> STATUS_INDICATORS = {{
    {1, "olPhase1Indicator"},
    {2, "olPhase3Indicator"},
    {4, "olPhase2Indicator"},
    {8, "ccPhase1Indicator"},
    {16, "ccPhase2Indicator"},
    {32, "ccPhase3Indicator"},
}};

QString trimAnswer(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString trimmedAnswer(QByteArrayView line) {
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && static_cast<unsigned char>(line[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(line[last - 1]) <= 32)
        --last;
    return fromCp1252(line.sliced(first, last - first));
}

QString fieldText(AnswerKind kind, const QString& trimmed) {
    switch (kind) {
    case AnswerKind::Angle:
        return trimmed.left(5) + QChar(0x00B0);
    case AnswerKind::Gain:
        return trimmed.left(5) + QLatin1Char('%');
    default:
        return trimmed.left(8);
    }
}

AnswerKind settingKind(Setting setting) {
    if (setting == Setting::Angle)
        return AnswerKind::Angle;
    if (setting == Setting::Gain)
        return AnswerKind::Gain;
    return AnswerKind::Setpoint;
}

bool switchOn(Switch which, const QString& trimmed) {
    if (which == Switch::Opt1)
        return trimmed == QLatin1String("1");
    return trimmed.left(8) == QLatin1String("1");
}

std::int32_t statusWord(const QString& trimmed) {
    bool ok = false;
    const int value = trimmed.left(8).toInt(&ok, 10);
    return ok ? value : 0;
}

Identification splitIdentification(const QString& trimmed, const SourceProfile& profile) {
    const QStringList parts = trimmed.split(QLatin1Char(','));
    Identification id;
    id.manufacturer = parts.value(0);
    id.model = parts.value(1);
    id.serial = parts.value(2);
    if (parts.size() > 3) {
        // Everything after the third comma, fifth part and commas included.
        const qsizetype start = parts[0].size() + parts[1].size() + parts[2].size() + 3;
        const int end = profile.identificationRevisionEnd();
        if (start < end)
            id.revision = trimmed.mid(start, end - start);
    }
    return id;
}

SourceOptions decodeOptions(const QString& trimmed, const SourceProfile& profile) {
    const QString searched = trimmed.left(profile.optionsSearchWidth());
    SourceOptions o;
    o.threePhase = searched.contains(profile.threePhaseMarker());
    o.currentRange = searched.contains(profile.currentRangeMarker());
    o.output1 = searched.contains(profile.output1Marker());
    return o;
}

namespace {

// The number in the first Length characters, which hold only a sign, digits,
// a point and an exponent. Every answer of a cycle goes through here: the
// plain case is read in place, anything unusual (an overflow) as Qt reads it.
double leadingNumber(const QString& text, int length) {
    char digits[64];
    int start = 0;
    if (length > 0 && text[0] == QLatin1Char('+'))
        start = 1; // from_chars takes no plus sign
    if (length - start > 0 && length - start < static_cast<int>(sizeof digits)) {
        for (int i = start; i < length; ++i)
            digits[i - start] = static_cast<char>(text[i].unicode());
        double value = 0;
        const auto [end, error] = std::from_chars(digits, digits + (length - start), value);
        if (error == std::errc() && end == digits + (length - start))
            return value;
    }
    return text.left(length).toDouble();
}

// Where the leading number of Text ends (0: it has none).
int numberEnd(const QString& text) {
    int end = 0;
    const int n = static_cast<int>(text.size());
    auto digits = [&] {
        const int start = end;
        while (end < n && text[end].isDigit())
            ++end;
        return end > start;
    };
    if (end < n && (text[end] == '+' || text[end] == '-'))
        ++end;
    bool any = digits();
    if (end < n && text[end] == '.') {
        ++end;
        any = digits() || any;
    }
    if (!any)
        return 0;
    if (end < n && (text[end] == 'e' || text[end] == 'E')) {
        int exponent = end + 1;
        if (exponent < n && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < n && text[exponent].isDigit()) {
            end = exponent;
            digits();
        }
    }
    return end;
}

bool isPrefix(QChar c) {
    return c == 'm' || c == 'k' || c == 'u' || c.unicode() == 0x00B5;
}

// Suffix is exactly Unit, or Unit after one prefix letter; an empty Unit
// asks for nothing after the number but, for angles and gains, their sign.
bool unitFits(QStringView suffix, QLatin1StringView unit, AnswerKind kind) {
    if (unit.isEmpty()) {
        if (suffix.isEmpty())
            return true;
        return suffix.size() == 1 && ((kind == AnswerKind::Angle && suffix[0].unicode() == 0xB0) ||
                                      (kind == AnswerKind::Gain && suffix[0] == '%'));
    }
    if (suffix.size() == unit.size() + 1 && isPrefix(suffix[0]))
        suffix = suffix.mid(1);
    return suffix.compare(unit, Qt::CaseInsensitive) == 0;
}

// A value answer as it is read: where its number ends (0: it has none),
// what follows the number, and the number in base units (NaN when there is
// none or it is not finite).
struct ValueReading {
    int end = 0;
    QStringView unit;
    double number = std::numeric_limits<double>::quiet_NaN();
};

ValueReading readValue(const QString& trimmed) {
    ValueReading r;
    r.end = numberEnd(trimmed);
    if (r.end == 0)
        return r;
    double value = leadingNumber(trimmed, r.end);
    r.unit = QStringView(trimmed).mid(r.end).trimmed();
    // A prefix letter counts only before a unit ("mA"); a lone "m" is no unit.
    if (r.unit.size() >= 2) {
        switch (r.unit[0].unicode()) {
        case 'm':
            value /= 1e3;
            break;
        case 'u':
        case 0x00B5:
            value /= 1e6;
            break;
        case 'k':
            value *= 1e3;
            break;
        case 'M':
            value *= 1e6;
            break;
        default:
            break;
        }
    }
    // "1e308kV" overflows: no number the recording or the trend may hold.
    if (std::isfinite(value))
        r.number = value;
    return r;
}

} // namespace

double measuredNumber(const QString& trimmed) {
    return readValue(trimmed).number;
}

bool answerFits(const ProfileQuery& entry, const QString& trimmed, double* number) {
    if (number)
        *number = std::numeric_limits<double>::quiet_NaN();
    switch (entry.kind) {
    case AnswerKind::None:
    case AnswerKind::Options:
        return true;
    case AnswerKind::Status: {
        bool ok = false;
        trimmed.toInt(&ok, 10);
        return ok;
    }
    case AnswerKind::Switch:
        return trimmed == QLatin1String("0") || trimmed == QLatin1String("1");
    case AnswerKind::Measured:
    case AnswerKind::Setpoint:
    case AnswerKind::Angle:
    case AnswerKind::Gain: {
        // Finite also in base units: "1e308kW" is no reading either.
        const ValueReading r = readValue(trimmed);
        if (r.end == 0 || !std::isfinite(r.number) ||
            !unitFits(r.unit, QLatin1StringView(entry.unit ? entry.unit : ""), entry.kind))
            return false;
        if (number)
            *number = r.number;
        return true;
    }
    case AnswerKind::Identification:
        return trimmed.contains(QLatin1Char(',')) && numberEnd(trimmed) == 0;
    }
    return false;
}

bool answerFitsSlot(std::int32_t slot, const QString& trimmed, const SourceProfile& profile) {
    return answerFits(profile.entry(slot), trimmed);
}
