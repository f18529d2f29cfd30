/*
 * Converts strings and numbers to their form on the wire and reads string parameters back, undoing
 * the doubled quotes that scpiString() writes.
 */
#include "scpitext.h"

#include "cp1252.h"

#include <QLocale>

#include <cmath>

QByteArray scpiString(const QString& text) {
    QByteArray out = toCp1252(text);
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

QByteArray scpiNumber(double value) {
    if (!std::isfinite(value))
        return SCPI_NOT_A_NUMBER;
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> scpiStringParameter(const QByteArray& parameter) {
    const QByteArray text = parameter.trimmed();
    if (text.isEmpty() || (text[0] != '"' && text[0] != '\''))
        return fromCp1252(text);
    const char quote = text[0];
    QByteArray out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            out += text[i];
            continue;
        }
        // Two quotes in a row stand for one: "a""b" in double quotes reads as a"b. The extra step
        // skips the second.
        if (i + 1 < text.size() && text[i + 1] == quote) {
            out += quote;
            ++i;
            continue;
        }
        // A single quote closes the string, so it must be the last character.
        if (i + 1 != text.size())
            return std::nullopt;
        return fromCp1252(out);
    }
    return std::nullopt;
}
