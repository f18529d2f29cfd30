#include "measurementsample.h"

#include "answerdecoder.h"

#include <charconv>
#include <cmath>
#include <limits>

const std::array<const char*, QUANTITY_COUNT> QUANTITY_UNITS = {"V", "A", "W", "VA",
                                                                "W", "A", "",  ""};
const std::array<const char*, QUANTITY_COUNT> QUANTITY_SYMBOLS = {"U",  "I",  "P",  "S",
                                                                  "PR", "IP", "PF", "CF"};

QString quantityColumn(Quantity quantity, int phase) {
    const int q = static_cast<int>(quantity);
    QString name = QString::fromLatin1(QUANTITY_SYMBOLS[q]) + QString::number(phase);
    if (*QUANTITY_UNITS[q])
        name += '_' + QString::fromLatin1(QUANTITY_UNITS[q]);
    return name;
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

} // namespace

double measuredNumber(const QString& trimmed) {
    // The longest leading part that reads as a number in the C locale.
    int end = 0;
    const int n = static_cast<int>(trimmed.size());
    auto digits = [&] {
        const int start = end;
        while (end < n && trimmed[end].isDigit())
            ++end;
        return end > start;
    };
    if (end < n && (trimmed[end] == '+' || trimmed[end] == '-'))
        ++end;
    bool any = digits();
    if (end < n && trimmed[end] == '.') {
        ++end;
        any = digits() || any;
    }
    if (!any)
        return std::numeric_limits<double>::quiet_NaN();
    if (end < n && (trimmed[end] == 'e' || trimmed[end] == 'E')) {
        int exponent = end + 1;
        if (exponent < n && (trimmed[exponent] == '+' || trimmed[exponent] == '-'))
            ++exponent;
        if (exponent < n && trimmed[exponent].isDigit()) {
            end = exponent;
            digits();
        }
    }
    double value = leadingNumber(trimmed, end);
    // A prefix letter counts only before a unit ("mA"); a lone "m" is no unit.
    const QStringView unit = QStringView(trimmed).mid(end).trimmed();
    if (unit.size() >= 2) {
        switch (unit[0].unicode()) {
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
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

int phasesPolled(std::int32_t measEnd) {
    // The block ends with the last phase polled.
    const SlotReading last = slotReading(measEnd);
    return last.kind == AnswerKind::Measured ? last.field.column : 1;
}

MeasurementSample::MeasurementSample() {
    for (auto& row : values)
        row.fill(std::numeric_limits<double>::quiet_NaN());
}

bool MeasurementCollector::take(std::int32_t slot, const QString& trimmed, std::int32_t measEnd,
                                const QDateTime& now) {
    const SlotReading r = slotReading(slot);
    switch (r.kind) {
    case AnswerKind::Status:
        sample_.status = statusWord(trimmed);
        break;
    case AnswerKind::OutputToggle:
        sample_.outputOn = toggleOn(r.kind, trimmed);
        break;
    case AnswerKind::Measured:
        sample_.values[r.field.row][r.field.column - 1] = measuredNumber(trimmed);
        break;
    default:
        return false;
    }
    if (slot != measEnd)
        return false;
    sample_.time = now;
    sample_.phases = phasesPolled(measEnd);
    return true;
}
