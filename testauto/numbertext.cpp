#include "numbertext.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

QString Fill(const QString& Text, std::int32_t Size, bool Left, QChar With) {
    if (Text.size() >= Size)
        return Text;
    const QString Pad(Size - Text.size(), With);
    return Left ? Pad + Text : Text + Pad;
}

} // namespace

QString STRING_FILL(const QString& STR_IN, std::int32_t STR_SIZE, bool POS) {
    return Fill(STR_IN, STR_SIZE, POS, QLatin1Char(' '));
}

QString STRING_FILL_ZERO(const QString& STR_IN, std::int32_t STR_SIZE, bool POS) {
    return Fill(STR_IN, STR_SIZE, POS, QLatin1Char('0'));
}

QString FormatFixed(double Value, int Width, int Decimals) {
    // A negative zero prints as "-0.0"; the operator means 0.
    if (Value == 0.0)
        Value = 0.0;
    return QString::asprintf("%*.*f", Width, Decimals, Value);
}

QString FormatResult(double Value) {
    return FormatFixed(Value, 4, 3);
}

double TextToFloat(const QString& Text) {
    static const QRegularExpression Number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!Number.match(Text).hasMatch())
        return 0.0;
    bool Ok = false;
    const double Value = Text.trimmed().toDouble(&Ok);
    return Ok && std::isfinite(Value) ? Value : 0.0;
}

std::int64_t TextToInt64(const QString& Text, bool* Ok) {
    static const QRegularExpression Whole(QStringLiteral("^ *[+-]?[0-9]+$"));
    bool Converted = false;
    std::int64_t Value = 0;
    if (Whole.match(Text).hasMatch())
        Value = Text.trimmed().toLongLong(&Converted, 10);
    if (!Converted)
        Value = 0;
    if (Ok)
        *Ok = Converted;
    return Value;
}

std::int32_t TextToInt(const QString& Text) {
    const std::int64_t Value = TextToInt64(Text);
    if (Value < std::numeric_limits<std::int32_t>::min() ||
        Value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(Value);
}
