/*
 * Turns the station's safe-state lines into wire bytes, message text or commands on a link. Both
 * forms trim lines and skip blank ones alike, so the text matches what is sent.
 */
#include "safestate.h"

#include "cp1252.h"
#include "link.h"

// Without a non-blank line the list is empty and nothing is sent.
QList<QByteArray> safeStateWireLines(const StationSettings& station) {
    QList<QByteArray> lines;
    for (const QString& line : station.safeStateLines)
        if (!line.trimmed().isEmpty())
            lines.append(toCp1252(line.trimmed()));
    return lines;
}

QString safeStateText(const StationSettings& station) {
    QStringList lines;
    for (const QString& line : station.safeStateLines)
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    return lines.join(QStringLiteral(" / "));
}

void sendSafeState(Link& link, const StationSettings& station) {
    // Line by line: over GPIB each line is one message to the device.
    for (const QByteArray& line : safeStateWireLines(station))
        link.sendFirst(line + '\n');
}
