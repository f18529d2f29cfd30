// What the station's file and the line's server build and read alike: the
// conditions of a run list or the line figures (only bound values reach a
// statement, so a filter text cannot change it), values as bound, and the
// rows, figures and results as read back.
#pragma once

#include "linefigures.h"
#include "runrecord.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Conditions joined by AND, with their values in order.
class SqlConditions {
public:
    void add(const QString& condition, const QVariant& value);
    // " WHERE ..." or nothing.
    QString where() const;
    void bind(QSqlQuery& query) const;

private:
    QStringList conditions_;
    QVariantList values_;
};

// How a store's SQL says what the filter asks.
struct SqlDialect {
    // Part of the serial number, with a LIKE pattern as the value.
    QString serialContains;
    // A comparison with a time given as UTC text ("started >= %1").
    QString startedFrom;
    QString startedBefore;
};
SqlConditions runConditions(const RunFilter& filter, const SqlDialect& dialect);
// --since and --station of --yield, over a query with "day" and "station";
// DayFrom compares the day with the date given as text.
SqlConditions yieldConditions(const YieldQuery& query,
                              const QString& dayFrom = QStringLiteral("day >= ?"));

// An empty text rather than NULL.
QString sqlText(const QString& value);
// NULL for no number.
QVariant sqlNumber(std::optional<double> value);
std::optional<double> numberFrom(const QVariant& value);
// A LIKE pattern that finds Text anywhere, its own % and _ taken as they
// are (with ESCAPE '\').
QString likeContaining(const QString& text);

// A run as id (0 for none), started, finished (NULL while open), station,
// reporter, unit, serial, test file and its hash, program version,
// identification, verdict, reason, exit code, report and its hash, uuid and
// source model: the columns both stores list runs in.
RunRecord readRun(const QSqlQuery& query);
constexpr int RUN_COLUMN_COUNT = 18;

// Rows as step, comment, lower, result, upper, mark, unit and the three
// numbers.
QList<HistoryRow> readRows(QSqlQuery& query);
// Lines as station, day and the four counts.
QList<YieldLine> readYieldLines(QSqlQuery& query);
// Results as station, part, lower and upper limit, result.
void tallyResults(QSqlQuery& query, CpkTally& tally);
