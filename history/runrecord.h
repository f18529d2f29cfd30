// What the history keeps of one test run, as plain values.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// One row of the result table.
struct HistoryRow {
    QString step;
    QString comment;
    QString lowerLimit;
    QString result;
    QString upperLimit;
    QString mark;
};
bool operator==(const HistoryRow& a, const HistoryRow& b);

// Known when the run begins.
struct RunStart {
    QDateTime started; // UTC
    QString station;
    QString reporter;
    QString unit;
    QString serial;
    QString testFile;
    QString testFileSha256; // hex; empty when no file was read
    QString programVersion;
    QString identification;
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

// A run as stored; an open run (still going, or its program ended before
// it did) has no end.
struct RunRecord {
    std::int64_t id = 0;
    RunStart start;
    bool closed = false;
    RunEnd end;
};

// Which runs the history window lists; empty fields match everything.
struct RunFilter {
    QString serial;
    QString unit;
    QDateTime from; // UTC, inclusive
    QDateTime to;   // UTC, exclusive
    int limit = 1000;
};

// The verdict word with an ABORTED run's reason.
QString verdictText(const RunRecord& run);
// UTC as stored: "2026-12-15T19:25:18.123Z".
QString historyTime(const QDateTime& time);
QDateTime historyTimeFrom(const QString& text);
