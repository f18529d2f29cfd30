/*
 * Turns the values of a run into the texts the history stores and shows, and reads times, model
 * names and cell numbers back out of text. The functions keep no state; withCellNumbers() gets its
 * numbers from cellNumber().
 */
#include "runrecord.h"

#include <QTimeZone>
#include <QUuid>

#include <cmath>

QString verdictText(const RunRecord& run) {
    if (!run.closed)
        return QStringLiteral("OPEN");
    if (run.end.reason.isEmpty())
        return run.end.verdict;
    return run.end.verdict + QStringLiteral(" (") + run.end.reason + QLatin1Char(')');
}

QString serverStateText(ServerState state) {
    switch (state) {
    case ServerState::Sent:
        return QStringLiteral("sent");
    case ServerState::Pending:
        return QStringLiteral("pending");
    case ServerState::Local:
        break;
    }
    return QStringLiteral("local");
}

QString historyTime(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime historyTimeFrom(const QString& text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

// Takes the second comma-separated field, counted from 0: "TEZ,TEZ-1500-PS,123,1.2" gives
// "TEZ-1500-PS". An answer without a comma gives an empty text.
QString modelOf(const QString& identification) {
    return identification.section(QLatin1Char(','), 1, 1).trimmed();
}

QString newRunUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<double> cellNumber(const QString& cell) {
    const QString text = cell.trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

HistoryRow HistoryRow::withCellNumbers() const {
    HistoryRow row = *this;
    // A number given as evaluated wins over the cell, whose text may be rounded.
    if (!row.lowerValue)
        row.lowerValue = cellNumber(lowerLimit);
    if (!row.resultValue)
        row.resultValue = cellNumber(result);
    if (!row.upperValue)
        row.upperValue = cellNumber(upperLimit);
    return row;
}

bool operator==(const HistoryRow& a, const HistoryRow& b) {
    return a.step == b.step && a.comment == b.comment && a.lowerLimit == b.lowerLimit &&
           a.result == b.result && a.upperLimit == b.upperLimit && a.mark == b.mark &&
           a.unit == b.unit;
}
