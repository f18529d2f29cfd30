/*
 * Pads text, formats doubles and reads numbers out of text by patterns checked before Qt converts
 * anything. Qt's own conversions accept more than these patterns do, so readFloat and textToInt64
 * let a pattern decide first and then convert the trimmed text. The other readers build on these
 * two: textToFloat and startsWithFloat on readFloat, textToInt on textToInt64. Text that cannot be
 * read becomes 0 there; wholeNumberProblem and checkedWholeNumber tell an overflow apart from
 * that.
 */
#include "numbertext.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

QString fill(const QString& text, std::int32_t size, bool left, QChar with) {
    // This test also keeps the pad count below positive, so a zero or negative size returns the
    // text as it is.
    if (text.size() >= size)
        return text;
    const QString pad(size - text.size(), with);
    return left ? pad + text : text + pad;
}

bool isWholeNumberText(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^ *[+-]?[0-9]+$"));
    return whole.match(text).hasMatch();
}

} // namespace

QString blankPadded(const QString& text, std::int32_t size, bool padLeft) {
    return fill(text, size, padLeft, QLatin1Char(' '));
}

QString zeroPadded(const QString& text, std::int32_t size, bool padLeft) {
    return fill(text, size, padLeft, QLatin1Char('0'));
}

QString formatFixed(double value, int width, int decimals) {
    // A negative zero prints as "-0.0"; the operator means 0.
    if (value == 0.0)
        value = 0.0;
    return QString::asprintf("%*.*f", width, decimals, value);
}

QString formatResult(double value) {
    return formatFixed(value, 4, 3);
}

double textToFloat(const QString& text) {
    double value = 0.0;
    return readFloat(text, value) ? value : 0.0;
}

bool readFloat(const QString& text, double& value) {
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    // On a match value is overwritten even when the result is false: 1e999 fits the pattern but
    // not a double. Without a match it keeps what the caller put in.
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

QString leadingNumberText(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?"));
    // With no end anchor the match stops where the number does: 1.150A230.0V gives 1.150, and 12e
    // gives 12 because an exponent needs digits.
    return number.match(text).captured(0);
}

bool startsWithFloat(const QString& text) {
    const QString number = leadingNumberText(text);
    double value = 0.0;
    return !number.isEmpty() && readFloat(number, value);
}

bool isOneReading(const QString& text) {
    static const QRegularExpression reading(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *"
                       "([mkuM\u00b5]?(VA|V|A|W|Hz|s)|%|\u00b0)? *$"));
    // The pattern alone would take 1e999V; startsWithFloat adds the range check.
    return startsWithFloat(text) && reading.match(text).hasMatch();
}

std::int64_t textToInt64(const QString& text, bool* ok) {
    bool converted = false;
    std::int64_t value = 0;
    if (isWholeNumberText(text))
        value = text.trimmed().toLongLong(&converted, 10);
    if (!converted)
        value = 0;
    if (ok)
        *ok = converted;
    return value;
}

std::int32_t textToInt(const QString& text) {
    const std::int64_t value = textToInt64(text);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

QString wholeNumberProblem(const QString& text) {
    if (!isWholeNumberText(text))
        return QString();
    bool ok = false;
    // A number too long even for 64 bits, such as 99999999999999999999, leaves ok false and is
    // reported too.
    const std::int64_t value = textToInt64(text, &ok);
    if (ok && value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return QString();
    return QStringLiteral("'%1' is not a whole number from %2 to %3")
        .arg(text)
        .arg(std::numeric_limits<std::int32_t>::min())
        .arg(std::numeric_limits<std::int32_t>::max());
}

std::int32_t checkedWholeNumber(const QString& text, const QString& what) {
    const QString problem = wholeNumberProblem(text);
    if (!problem.isEmpty())
        throw std::range_error((what + QStringLiteral(": ") + problem).toStdString());
    return textToInt(text);
}
