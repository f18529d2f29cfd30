// What the history keeps of one test run, as plain values.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The number a result or limit cell holds: the whole trimmed cell must be
// one finite decimal number.
std::optional<double> cellNumber(const QString& cell);

// One row of the result table, as the report shows it, with the numbers
// read from its cells: a cell that holds no number ("no answer", "not a
// number: ...", an empty limit) has none.
struct HistoryRow {
    QString step;
    QString comment;
    QString lowerLimit;
    QString result;
    QString upperLimit;
    QString mark;
    // The unit the result is in ("V", "A", "Hz"); empty when the answer
    // named none.
    QString unit{};
    // The numbers as evaluated; where none is given, the cell's number.
    std::optional<double> lowerValue{};
    std::optional<double> resultValue{};
    std::optional<double> upperValue{};

    // With the numbers not given taken from the cells.
    HistoryRow withCellNumbers() const;
};
// Compares the cells and the unit.
bool operator==(const HistoryRow& a, const HistoryRow& b);

// Known when the run begins.
struct RunStart {
    // The run's own name, made when it begins: the same on every copy, so
    // sending it twice stores it once. Braceless lower-case form.
    QString uuid;
    QDateTime started; // UTC
    QString station;
    QString reporter;
    QString unit{};
    QString serial;
    QString testFile;
    QString testFileSha256; // hex; empty when no file was read
    QString programVersion;
    QString identification;
    // The model field of the identification.
    QString sourceModel;
};

// Known when the run ends.
struct RunEnd {
    QDateTime finished; // UTC
    // "PASSED", "FAILED" or "ABORTED".
    QString verdict;
    // Why an ABORTED run was cut short.
    QString reason;
    int exitCode = 0;
    QString reportPath; // empty: no report written at the end
    QString reportSha256;
};

// Where a run stands towards the shared server.
enum class ServerState {
    Local,   // no server, or the run is still open
    Pending, // closed, waiting in the outbox
    Sent,    // on the server
};

// A run as stored; an open run (still going, or its program ended before
// it did) has no end.
struct RunRecord {
    // The local file's number for the run; 0 for a run only the server has.
    std::int64_t id = 0;
    RunStart start;
    bool closed = false;
    RunEnd end;
    ServerState server = ServerState::Local;
};

// Which runs the history window lists; empty fields match everything.
struct RunFilter {
    // Part of a serial number ("42" finds "0000000042").
    QString serial;
    QString unit{};
    QDateTime from; // UTC, inclusive
    QDateTime to;   // UTC, exclusive
    int limit = 1000;
};

// The verdict word with an ABORTED run's reason.
QString verdictText(const RunRecord& run);
// "sent", "pending" or "local".
QString serverStateText(ServerState state);
// UTC as stored: "2026-12-15T19:25:18.123Z".
QString historyTime(const QDateTime& time);
QDateTime historyTimeFrom(const QString& text);
// The model field of a source's "*IDN?" answer ("TEZ,TEZ-1500-PS,123,1.2").
QString modelOf(const QString& identification);
// A new run name for RunStart::uuid.
QString newRunUuid();
