/*
 * Turns filters into WHERE text with positional placeholders, and result rows back into records. A
 * caller gets its SqlConditions from runConditions or yieldConditions, puts where() into its
 * statement, prepares that and then calls bind(), so that values and placeholders meet in the
 * order they were added. The readers take columns by position, so a SELECT has to list them in the
 * order the header gives.
 */
#include "sqlparts.h"

void SqlConditions::add(const QString& condition, const QVariant& value) {
    conditions_ << condition;
    values_ << value;
}

QString SqlConditions::where() const {
    return conditions_.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions_.join(QStringLiteral(" AND "));
}

// Binds by position after whatever is bound already, so values for placeholders that stand before
// the WHERE text must be bound first.
void SqlConditions::bind(QSqlQuery& query) const {
    for (const QVariant& value : values_)
        query.addBindValue(value);
}

// An empty text or invalid time adds no condition. Serial "A1" and unit "U" alone give the serial
// condition AND "unit = ?", with the values "%A1%" and "U".
SqlConditions runConditions(const RunFilter& filter, const SqlDialect& dialect) {
    SqlConditions conditions;
    if (!filter.serial.isEmpty())
        conditions.add(dialect.serialContains, likeContaining(filter.serial));
    if (!filter.unit.isEmpty())
        conditions.add(QStringLiteral("unit = ?"), filter.unit);
    if (filter.from.isValid())
        conditions.add(dialect.startedFrom, historyTime(filter.from));
    if (filter.to.isValid())
        conditions.add(dialect.startedBefore, historyTime(filter.to));
    return conditions;
}

SqlConditions yieldConditions(const YieldQuery& query, const QString& dayFrom) {
    SqlConditions conditions;
    if (query.since.isValid())
        conditions.add(dayFrom, query.since.toString(Qt::ISODate));
    if (!query.station.isEmpty())
        conditions.add(QStringLiteral("station = ?"), query.station);
    return conditions;
}

// Qt binds a null QString as NULL, which no "=" comparison would match.
QString sqlText(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

QVariant sqlNumber(std::optional<double> value) {
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<double> numberFrom(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

QString likeContaining(const QString& text) {
    QString escaped = text;
    // The backslash goes first; later, it would double the ones put before % and _. "5%_a" becomes
    // "%5\%\_a%".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

RunRecord readRun(const QSqlQuery& query) {
    RunRecord run;
    run.id = query.value(0).toLongLong();
    run.start.started = historyTimeFrom(query.value(1).toString());
    // Only NULL means open; the time's text is not looked at.
    run.closed = !query.value(2).isNull();
    run.end.finished = historyTimeFrom(query.value(2).toString());
    run.start.station = query.value(3).toString();
    run.start.reporter = query.value(4).toString();
    run.start.unit = query.value(5).toString();
    run.start.serial = query.value(6).toString();
    run.start.testFile = query.value(7).toString();
    run.start.testFileSha256 = query.value(8).toString();
    run.start.programVersion = query.value(9).toString();
    run.start.identification = query.value(10).toString();
    run.end.verdict = query.value(11).toString();
    run.end.reason = query.value(12).toString();
    // NULL reads as 0 here, just like a stored 0, so look at closed first.
    run.end.exitCode = query.value(13).toInt();
    run.end.reportPath = query.value(14).toString();
    run.end.reportSha256 = query.value(15).toString();
    run.start.uuid = query.value(16).toString();
    run.start.sourceModel = query.value(17).toString();
    return run;
}

// Steps to the first row itself, so the query must be executed but not yet advanced.
QList<HistoryRow> readRows(QSqlQuery& query) {
    QList<HistoryRow> rows;
    while (query.next())
        rows.append(HistoryRow{query.value(0).toString(), query.value(1).toString(),
                               query.value(2).toString(), query.value(3).toString(),
                               query.value(4).toString(), query.value(5).toString(),
                               query.value(6).toString(), numberFrom(query.value(7)),
                               numberFrom(query.value(8)), numberFrom(query.value(9))});
    return rows;
}

QList<YieldLine> readYieldLines(QSqlQuery& query) {
    QList<YieldLine> lines;
    while (query.next())
        lines << YieldLine{query.value(0).toString(),   query.value(1).toString(),
                           query.value(2).toLongLong(), query.value(3).toLongLong(),
                           query.value(4).toLongLong(), query.value(5).toLongLong()};
    return lines;
}

// Limits may be NULL, but a NULL result would be tallied as 0, so the query has to leave such rows
// out.
void tallyResults(QSqlQuery& query, CpkTally& tally) {
    while (query.next())
        tally.add(query.value(0).toString(), query.value(1).toString(), numberFrom(query.value(2)),
                  numberFrom(query.value(3)), query.value(4).toDouble());
}
