/*
 * Prepares text for use outside the program: csvField first marks formulas as text and then quotes
 * the result, while controlCharactersReplaced works independently of it.
 */
#include "csvcell.h"

namespace {
bool startsFormula(const QString& cell) {
    if (cell.isEmpty())
        return false;
    const QChar first = cell.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') &&
        first != QLatin1Char('@') && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return false;
    // The whole cell has to parse as a number: "-5" does, while "-5+A1" does not and counts as a
    // formula.
    bool number = false;
    cell.toDouble(&number);
    return !number;
}
} // namespace

QString csvField(const QString& cell) {
    const QString text = startsFormula(cell) ? QLatin1Char('\'') + cell : cell;
    // Tested after the apostrophe is added, so =A1,"x" ends up as "'=A1,""x""". A blank is enough
    // to force quotes.
    bool needsQuotes = false;
    for (const QChar c : text)
        if (c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(','))
            needsQuotes = true;
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString controlCharactersReplaced(const QString& text, const QString& replacement) {
    QString clean;
    clean.reserve(text.size());
    // Goes character by character, so a CR LF pair yields two replacements.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            clean += replacement;
        else
            clean += c;
    }
    return clean;
}
