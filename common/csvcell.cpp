#include "csvcell.h"

QString csvField(const QString& cell) {
    bool needsQuotes = false;
    for (const QChar c : cell)
        if (c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(','))
            needsQuotes = true;
    if (!needsQuotes)
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
