// The run history: one SQLite file (Qt's QSQLITE driver) per user and
// station, written while a test runs and read by the queries and checks.
//
// Writing: a run is inserted when it begins, each result row as it is
// made (each its own transaction, so a crash loses at most the row being
// written), and the run is closed at its end in one transaction that also
// puts it into the chain. The file is in WAL mode and every write
// transaction takes the write lock at its start with a busy time-out, so
// several programs (two stations on one PC) can record at once without
// losing a run.
//
// The chain: every closed run and every report saved for a run after its
// end is a record with a position, the hash of the record before it and a
// SHA-256 over its own fields (result rows included) and that hash. A
// record changed, removed or inserted later no longer fits its neighbours.
// The chain shows changes made without recomputing it; someone who rewrites
// the whole chain is caught only against a hash kept elsewhere.
//
// Every failure raises HistoryError naming the file and the reason.
#pragma once

#include "runrecord.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME/tez-control/history.sqlite (~/.local/share/... without it).
QString historyFileName();
// SHA-256 of Bytes in lower-case hex.
QString sha256Hex(const QByteArray& bytes);

// What --verify found for a report file.
struct ReportCheck {
    enum Result { Recorded, Differs, NotRecorded };
    Result result = NotRecorded;
    // Recorded: the run whose report has these bytes; Differs: the run
    // that recorded a report under this path with other bytes.
    std::int64_t runId = 0;
    QString serial;
    QString started;
    QString station;
};

// What --verify-history found.
struct ChainCheck {
    bool intact = true;
    std::int64_t records = 0;
    // Runs not closed: still going, or their program ended first.
    std::int64_t openRuns = 0;
    // The first record that does not fit: "run 17", "report 3 of run 17",
    // or the chain position that is missing; and why.
    QString firstBad;
    QString problem;
};

class RunHistory {
public:
    enum class Access { ReadWrite, ReadOnly };
    // ReadWrite creates the folder, the file and its tables when missing.
    // ReadOnly on a missing file gives an empty history.
    explicit RunHistory(const QString& fileName, Access access = Access::ReadWrite);
    ~RunHistory();
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    const QString& fileName() const { return fileName_; }

    // Writing.
    std::int64_t beginRun(const RunStart& start);
    void appendRow(std::int64_t run, std::int32_t index, const HistoryRow& row);
    // Closes an open run and chains it; raises when it is closed already.
    void finishRun(std::int64_t run, const RunEnd& end);
    // A report of a closed run saved after its end.
    void addReport(std::int64_t run, const QString& path, const QString& sha256,
                   const QDateTime& saved);

    // Reading.
    // A serial number's runs, newest first.
    QList<RunRecord> runsOf(const QString& serial);
    QList<RunRecord> findRuns(const RunFilter& filter);
    QList<HistoryRow> rows(std::int64_t run);
    // The report path to open for a run: the one written at its end, else
    // the last one saved after it; empty when none.
    QString reportOf(std::int64_t run);

    ReportCheck checkReport(const QString& path, const QByteArray& bytes);
    ChainCheck checkChain();

    // The connection, for filling a history quickly (benchmarks).
    QSqlDatabase& database() { return db_; }

private:
    void exec(const QString& sql);
    [[noreturn]] void fail(const QString& what, const QString& reason) const;
    RunRecord readRun(std::int64_t run);
    std::int64_t nextChainPosition(QString& previousHash);

    QString fileName_;
    QString connection_;
    QSqlDatabase db_;
    // The row insert, prepared once: a run appends up to 200 of them.
    std::unique_ptr<QSqlQuery> appendRow_;
    // ReadOnly on a file that does not exist.
    bool empty_ = false;
};

// The CSV of --history: a header row, then one line per run.
QString historyCsvHeader();
QString historyCsvLine(const RunRecord& run);
