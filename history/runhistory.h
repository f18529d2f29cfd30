// The station's own history: one SQLite file (Qt's QSQLITE driver) per
// user, which is also the outbox of the shared server. A run is on disk
// here before anything else is tried.
//
// Writing (the history writer's thread): a run is inserted when it begins,
// its result rows as they are made, and it is closed at its end in one
// transaction that also puts it into the chain. The file is in WAL mode and
// every write transaction takes the write lock at its start with a busy
// time-out, so several programs (two stations on one PC) can record at once
// without losing a run.
//
// The chain: every closed run and every report saved for a run after its
// end is a record with a position, the hash of the record before it and a
// SHA-256 over its own fields (result rows included), the chain's name and
// that hash, signed with the station's Ed25519 key. A record changed,
// removed or inserted later no longer fits its neighbours or its signature;
// the newest records removed, or the whole file replaced, are found against
// the chain's head kept elsewhere: on the shared server, and in each report
// and JUnit file.
//
// Every failure raises HistoryError naming the file and the reason. One
// object is used by one thread.
#pragma once

#include "chainhead.h"
#include "historystore.h"
#include "recordhash.h"
#include "runrecord.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StationKey;

// $XDG_DATA_HOME/tez-control/history.sqlite (~/.local/share/... without it).
QString historyFileName();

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
    // The chain position of the record that holds the report; 0: none
    // (its run is not closed).
    std::int64_t position = 0;
};

// What --verify-history found.
struct ChainCheck {
    bool intact = true;
    std::int64_t records = 0;
    // Runs not closed: still going, or their program ended first.
    std::int64_t openRuns = 0;
    // Records made before records were signed (keyless hashes alone).
    std::int64_t keylessRecords = 0;
    // The first record that does not fit: "run 17", "report 3 of run 17",
    // or the chain position that is missing; and why.
    QString firstBad;
    QString problem;
    // The newest record that fits.
    ChainHead head;
};

// A closed record waiting for the server, with all the server keeps of it.
struct OutboxRecord {
    bool isRun = true;
    std::int64_t localId = 0;
    std::int64_t position = 0;
    int version = 0;
    QString previousHash;
    QString hash;
    QString signer;    // hex; empty for a keyless record
    QString signature; // hex
    // A run record.
    RunRecord run;
    QList<HistoryRow> rows;
    // A report saved after its run: the run's name and the report.
    QString runUuid;
    QString saved;
    QString path;
    QString sha256;
};

class RunHistory : public HistoryStore {
public:
    enum class Access { ReadWrite, ReadOnly };
    // ReadWrite creates the folder, the file and its tables when missing.
    // ReadOnly on a missing file gives an empty history. A file of an
    // earlier version is brought up to date either way (which needs write
    // access to it once).
    explicit RunHistory(const QString& fileName, Access access = Access::ReadWrite);
    ~RunHistory() override;
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    const QString& fileName() const { return fileName_; }
    QString where() const override { return fileName_; }
    // False for ReadOnly on a file that does not exist.
    bool exists() const { return !empty_; }
    // The key records are signed with (defaultStationKeyFile() unless set).
    void setKeyFile(const QString& keyFile);
    // Closed runs not yet sent show as pending, not local, in the lists.
    void setServerConfigured(bool configured) { serverConfigured_ = configured; }

    // Writing.
    // Start.uuid names the run (one is made when it is empty).
    std::int64_t beginRun(const RunStart& start);
    void appendRow(std::int64_t run, std::int32_t index, const HistoryRow& row);
    // Closes an open run and chains it; raises when it is closed already.
    ChainHead finishRun(std::int64_t run, const RunEnd& end);
    // A report of a closed run saved after its end.
    ChainHead addReport(std::int64_t run, const QString& path, const QString& sha256,
                        const QDateTime& saved);
    // The local number of the run named Uuid; 0: none.
    std::int64_t runNumber(const QString& uuid);
    // Several writes in one transaction (the writer's rows).
    void beginWrite();
    void commitWrite();
    void rollbackWrite();

    // The outbox: closed records not yet on the server, in chain order.
    QList<OutboxRecord> outbox(int limit);
    void markSent(const QList<OutboxRecord>& records);
    std::int64_t outboxSize();
    // The chain's name and newest record.
    QString chainId();
    ChainHead head();
    // The hash of the record at Position; empty when there is none.
    QString hashAt(std::int64_t position);

    // Reading.
    QList<RunRecord> runsOf(const QString& serial) override;
    QList<RunRecord> findRuns(const RunFilter& filter) override;
    QList<HistoryRow> rowsOf(const RunRecord& run) override { return rows(run.id); }
    QList<YieldLine> yieldLines(const YieldQuery& query) override;
    void stepResults(const CpkQuery& query, CpkTally& tally) override;
    QList<HistoryRow> rows(std::int64_t run);
    // The report path to open for a run: the one written at its end, else
    // the last one saved after it; empty when none.
    QString reportOf(std::int64_t run);
    // Closed runs that hold no chain position.
    std::int64_t closedOutsideChain();
    std::int64_t openRuns();

    // Which run recorded a report with these bytes, or under this path;
    // from the indexes alone.
    ReportCheck checkReport(const QString& path, const QByteArray& bytes);
    // The whole chain against the station's own key alone (checkChain in
    // chaincheck.h takes the server's keys and anchor as well).
    ChainCheck checkChain();

    QSqlDatabase& database() { return db_; }
    const QString& keyFile() const { return keyFile_; }

private:
    void exec(const QString& sql);
    [[noreturn]] void fail(const QString& what, const QString& reason) const;
    [[noreturn]] void failRead(const QSqlQuery& query) const;
    [[noreturn]] void failWrite(const QSqlQuery& query) const;
    std::int64_t nextChainPosition(QString& previousHash);
    const StationKey& signingKey();
    QList<RunRecord> listRuns(QSqlQuery& query);
    void open(Access access);

    QString fileName_;
    QString connection_;
    QSqlDatabase db_;
    QString keyFile_;
    std::unique_ptr<StationKey> key_;
    QString chainId_;
    // The row insert, prepared once: a run appends up to 200 of them.
    std::unique_ptr<QSqlQuery> appendRow_;
    // ReadOnly on a file that does not exist.
    bool empty_ = false;
    bool serverConfigured_ = false;
    int openWrites_ = 0;
};

// The CSV of --history: a header row, then one line per run.
QString historyCsvHeader();
QString historyCsvLine(const RunRecord& run);
