/*
 * Turns run records into display and storage text, reads stored times back, and compares result
 * rows field by field.
 */
#include "runrecord.h"

#include <QTimeZone>

QString verdictText(const RunRecord& run) {
    if (!run.closed)
        return QStringLiteral("OPEN");
    if (run.end.reason.isEmpty())
        return run.end.verdict;
    return run.end.verdict + QStringLiteral(" (") + run.end.reason + QLatin1Char(')');
}

QString historyTime(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime historyTimeFrom(const QString& text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Sets the zone without converting, so the clock digits stay and text lacking a zone reads as
    // UTC, not local time.
    time.setTimeZone(QTimeZone::utc());
    return time;
}

bool operator==(const HistoryRow& a, const HistoryRow& b) {
    return a.step == b.step && a.comment == b.comment && a.lowerLimit == b.lowerLimit &&
           a.result == b.result && a.upperLimit == b.upperLimit && a.mark == b.mark;
}
