/*
 * Keeps test runs, their result rows and reports saved later in a local SQLite file, and ties
 * closed runs and reports into one chain of signed hashes. A run goes through beginRun(),
 * appendRow() and finishRun(); the last gives it a chain position, and addReport() gives a report
 * the next one. Both read the chain's end inside a write transaction, so positions follow on even
 * when several programs write. outbox() hands out chained records until markSent() marks them. A
 * read-only history without a file answers its queries as empty, and a failed statement ends in a
 * HistoryError.
 */
#include "runhistory.h"

#include "chaincheck.h"
#include "csvcell.h"
#include "historyschema.h"
#include "recordhash.h"
#include "settingslocation.h"
#include "sqlparts.h"
#include "stationkey.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace {

// How long a writer waits for another program's transaction to end. Only
// the history writer's thread ever waits on it.
constexpr int BUSY_TIMEOUT_MS = 10000;

// The columns a RunRecord is read from; the report column shows a report
// saved after the run when none was written at its end.
const char* const LISTED_RUN_COLUMNS =
    "id, started, finished, station, reporter, unit, serial, test_file, test_file_sha256,"
    " program_version, identification, verdict, reason, exit_code,"
    " COALESCE(NULLIF(report_path, ''),"
    "  (SELECT path FROM reports WHERE run_id = runs.id ORDER BY id DESC LIMIT 1), ''),"
    " report_sha256, uuid, source_model, sent, chain_seq";

// The listed columns, then whether the run is on the server.
RunRecord runFrom(const QSqlQuery& query, bool serverConfigured) {
    // Sent wins over the setting: a run marked as sent shows so even with no server configured.
    // Pending needs a configured server and a chain position, so an open run, which has no
    // position yet, keeps the state readRun() gave it.
    RunRecord run = readRun(query);
    if (query.value(RUN_COLUMN_COUNT).toInt() != 0)
        run.server = ServerState::Sent;
    else if (serverConfigured && !query.value(RUN_COLUMN_COUNT + 1).isNull())
        run.server = ServerState::Pending;
    return run;
}

// A record's place in the chain and its signature, from six columns at First.
void takeChainFields(const QSqlQuery& query, int first, OutboxRecord& record) {
    // The caller's SELECT must list chain_seq, record_version, prev_hash, record_hash, signer and
    // signature side by side in this order. Both queries of outbox() do, starting at different
    // columns.
    record.position = query.value(first).toLongLong();
    record.version = query.value(first + 1).toInt();
    record.previousHash = query.value(first + 2).toString();
    record.hash = query.value(first + 3).toString();
    record.signer = query.value(first + 4).toString();
    record.signature = query.value(first + 5).toString();
}

// On some platforms std::int64_t is long, which does not convert to a QVariant without ambiguity,
// so the number goes in as qlonglong.
QVariant id(std::int64_t value) {
    return QVariant::fromValue<qlonglong>(value);
}

} // namespace

QString historyFileName() {
    return userDataFolder() + QStringLiteral("/history.sqlite");
}

// A write transaction that holds the write lock from its start, so two
// programs never both read the chain's end and then both append to it.
class WriteTransaction {
public:
    // If beginWrite() throws here, the destructor does not run, so beginWrite() has to put its own
    // count right before it throws.
    explicit WriteTransaction(RunHistory& history) : history_(history) { history_.beginWrite(); }
    // Leaving the scope by an exception before commit() undoes the whole transaction, so a method
    // can throw from any step and leave no half-written record.
    ~WriteTransaction() {
        if (!done_)
            history_.rollbackWrite();
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() {
        history_.commitWrite();
        // Set after the COMMIT: when that throws, the destructor still rolls back, which does
        // nothing to a transaction that has already ended.
        done_ = true;
    }

private:
    RunHistory& history_;
    bool done_ = false;
};

// The connection is named by a fresh UUID, so several objects can have the same file open at once,
// as the upgrade below needs.
RunHistory::RunHistory(const QString& fileName, Access access)
    : fileName_(fileName), connection_(QUuid::createUuid().toString()),
      keyFile_(defaultStationKeyFile()) {
    // A reader does not create the file. db_ stays invalid, and the queries that test empty_
    // return before they touch it.
    if (access == Access::ReadOnly && !QFileInfo::exists(fileName)) {
        empty_ = true;
        return;
    }
    if (access == Access::ReadWrite && !QDir().mkpath(QFileInfo(fileName).absolutePath()))
        fail(QStringLiteral("cannot create its folder"), QStringLiteral("mkdir failed"));
    if (access == Access::ReadOnly) {
        // An older file is brought up to date once, which takes a writer.
        open(Access::ReadOnly);
        if (localSchemaVersion(db_, fileName_) == LOCAL_SCHEMA_VERSION) {
            chainId_ = localChainId(db_, fileName_);
            return;
        }
        // Qt wants no QSqlDatabase handle left when a connection is removed, so the member is
        // emptied first. The read-only connection is gone before the upgrade opens the file, and
        // open() below registers the name again.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        { RunHistory upgrade(fileName_, Access::ReadWrite); }
    }
    open(access);
    if (access == Access::ReadWrite) {
        // WAL: readers never block the writer, and a row is on disk once its
        // transaction commits. NORMAL syncs at checkpoints only: a crash of
        // the program loses nothing committed, a power cut at most the last
        // rows.
        QSqlQuery mode(db_);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next() ||
            mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("cannot be switched to WAL mode"), mode.lastError().text());
        mode.finish();
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // The upgrade runs under the write lock, so a second program starting at the same moment
        // waits for it to end. If it throws, its changes are rolled back.
        WriteTransaction transaction(*this);
        upgradeLocalSchema(db_, fileName_);
        transaction.commit();
    }
    chainId_ = localChainId(db_, fileName_);
}

void RunHistory::open(Access access) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db_.isValid())
        fail(QStringLiteral("cannot be opened"), QStringLiteral("the Qt SQLite driver is missing"));
    db_.setDatabaseName(fileName_);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BUSY_TIMEOUT_MS);
    if (access == Access::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    // Qt reads the options when the connection opens, so they must be set before open().
    db_.setConnectOptions(options);
    if (!db_.open())
        fail(QStringLiteral("cannot be opened"), db_.lastError().text());
}

RunHistory::~RunHistory() {
    // The prepared statement belongs to the connection and must go before it. db_ is then emptied
    // because removeDatabase() expects no handle in use. A reader without a file has no connection
    // to remove.
    appendRow_.reset();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

void RunHistory::setKeyFile(const QString& keyFile) {
    if (keyFile == keyFile_)
        return;
    keyFile_ = keyFile;
    // The loaded key belongs to the old file. Dropping it makes signingKey() load from the new one
    // at the next record; a reference taken from signingKey() earlier is invalid after this.
    key_.reset();
}

// The key is loaded or created at the first record to sign and then kept, so methods that just
// read the history do not ask for it here.
const StationKey& RunHistory::signingKey() {
    if (!key_)
        key_ = std::make_unique<StationKey>(StationKey::loadOrCreate(keyFile_));
    return *key_;
}

// Throws on every call, so callers need no return after it, and the lines that follow can rely on
// the step having worked.
void RunHistory::fail(const QString& what, const QString& reason) const {
    throw HistoryError(
        QStringLiteral("History \"%1\" %2: %3").arg(fileName_, what, reason).toStdString());
}

void RunHistory::failRead(const QSqlQuery& query) const {
    fail(QStringLiteral("cannot be read"), query.lastError().text());
}

void RunHistory::failWrite(const QSqlQuery& query) const {
    fail(QStringLiteral("cannot be written"), query.lastError().text());
}

void RunHistory::exec(const QString& sql) {
    QSqlQuery query(db_);
    if (!query.exec(sql))
        failWrite(query);
}

// SQLite has no nested BEGIN, so calls are counted and the outermost pair begins and commits: two
// begins and two commits take openWrites_ through 1, 2, 1, 0, with the COMMIT at 0.
void RunHistory::beginWrite() {
    if (openWrites_++ > 0)
        return;
    QSqlQuery begin(db_);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // The count went up before BEGIN ran. It goes back to 0 so that the next write tries BEGIN
        // again instead of taking itself for a nested one.
        openWrites_ = 0;
        fail(QStringLiteral("cannot begin a write"), begin.lastError().text());
    }
}

void RunHistory::commitWrite() {
    if (--openWrites_ > 0)
        return;
    QSqlQuery end(db_);
    if (!end.exec(QStringLiteral("COMMIT"))) {
        // A COMMIT that fails, for example because the file is busy, can leave the transaction
        // open, so it is rolled back here to free the write lock. The error text is taken before
        // that.
        const QString reason = end.lastError().text();
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        fail(QStringLiteral("cannot commit"), reason);
    }
}

// Ends all levels at once, whatever the count. The result of ROLLBACK is ignored because this runs
// in a destructor, where a throw would end the program, and because the transaction may be over
// already.
void RunHistory::rollbackWrite() {
    openWrites_ = 0;
    QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
}

// Inserts the run with no end time and no chain position; it counts as open until finishRun() sets
// both. The returned row id is the run number that appendRow() and finishRun() take.
std::int64_t RunHistory::beginRun(const RunStart& start) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral(
        "INSERT INTO runs (uuid, started, station, reporter, unit, serial, test_file,"
        " test_file_sha256, program_version, identification, source_model)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QString uuid = start.uuid.isEmpty() ? newRunUuid() : start.uuid;
    // The placeholders are filled by position, so the values must stand in the order of the column
    // list above.
    for (const QString& value : {uuid, historyTime(start.started), start.station, start.reporter,
                                 start.unit, start.serial, start.testFile, start.testFileSha256,
                                 start.programVersion, start.identification, start.sourceModel})
        query.addBindValue(sqlText(value));
    if (!query.exec())
        failWrite(query);
    return query.lastInsertId().toLongLong();
}

void RunHistory::appendRow(std::int64_t run, std::int32_t index, const HistoryRow& row) {
    if (!appendRow_) {
        appendRow_ = std::make_unique<QSqlQuery>(db_);
        if (!appendRow_->prepare(QStringLiteral(
                "INSERT INTO result_rows (run_id, row_index, step, comment, lower_limit, result,"
                " upper_limit, mark, unit, lower_value, result_value, upper_value)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
            const QString reason = appendRow_->lastError().text();
            // A statement that failed to prepare is not kept, so the next call prepares it again
            // instead of running a broken one.
            appendRow_.reset();
            fail(QStringLiteral("cannot be written"), reason);
        }
    }
    // After exec(), addBindValue() starts again at the first placeholder, so the kept statement
    // takes twelve fresh values per row: run and index, seven texts and three numbers.
    QSqlQuery& query = *appendRow_;
    query.addBindValue(id(run));
    query.addBindValue(index);
    for (const QString& value :
         {row.step, row.comment, row.lowerLimit, row.result, row.upperLimit, row.mark, row.unit})
        query.addBindValue(sqlText(value));
    const HistoryRow numbered = row.withCellNumbers();
    for (const std::optional<double>& value :
         {numbered.lowerValue, numbered.resultValue, numbered.upperValue})
        query.addBindValue(sqlNumber(value));
    if (!query.exec())
        failWrite(query);
}

std::int64_t RunHistory::runNumber(const QString& uuid) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT id FROM runs WHERE uuid = ?"));
    query.addBindValue(uuid);
    if (!query.exec())
        failRead(query);
    // 0 stands for no such run, as SQLite hands out row ids from 1 on.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Call this inside a WriteTransaction and write the record before its commit; otherwise another
// program could read the same end and take the same position. With the last record at 41 it
// returns 42 and puts that record's hash in previousHash.
std::int64_t RunHistory::nextChainPosition(QString& previousHash) {
    const ChainHead last = head();
    previousHash = last.hash;
    return last.position + 1;
}

ChainHead RunHistory::head() {
    // Runs and reports share one sequence of positions, so the later of the two tables' newest
    // records is the chain's end: runs up to 7 and reports up to 9 give 9. A table with no chained
    // record returns no row, because MAX() is then NULL and nothing equals NULL.
    ChainHead last;
    if (empty_)
        return last;
    // Each table's newest through its position index, not a scan.
    for (const char* sql : {"SELECT chain_seq, record_hash FROM runs"
                            " WHERE chain_seq = (SELECT MAX(chain_seq) FROM runs)",
                            "SELECT chain_seq, record_hash FROM reports"
                            " WHERE chain_seq = (SELECT MAX(chain_seq) FROM reports)"}) {
        QSqlQuery query(db_);
        if (!query.exec(QString::fromLatin1(sql)))
            failRead(query);
        if (query.next() && query.value(0).toLongLong() > last.position)
            last = ChainHead{query.value(0).toLongLong(), query.value(1).toString()};
    }
    return last;
}

QString RunHistory::hashAt(std::int64_t position) {
    if (empty_)
        return QString();
    // The position may belong to a run or to a report, so the reports are asked when no run has
    // it. An empty string means that neither table does.
    for (const char* sql : {"SELECT record_hash FROM runs WHERE chain_seq = ?",
                            "SELECT record_hash FROM reports WHERE chain_seq = ?"}) {
        QSqlQuery query(db_);
        query.prepare(QString::fromLatin1(sql));
        query.addBindValue(id(position));
        if (!query.exec())
            failRead(query);
        if (query.next())
            return query.value(0).toString();
    }
    return QString();
}

QString RunHistory::chainId() {
    return chainId_;
}

ChainHead RunHistory::finishRun(std::int64_t run, const RunEnd& end) {
    // Fetched before the transaction begins, so other writers do not wait while the key file is
    // read, and a key that cannot be loaded leaves the run open.
    const StationKey& key = signingKey();
    WriteTransaction transaction(*this);
    QSqlQuery update(db_);
    update.prepare(QStringLiteral(
        "UPDATE runs SET finished = ?, verdict = ?, reason = ?, exit_code = ?, report_path = ?,"
        " report_sha256 = ?, record_version = ?, signer = ? WHERE id = ? AND finished IS NULL"));
    update.addBindValue(sqlText(historyTime(end.finished)));
    update.addBindValue(sqlText(end.verdict));
    update.addBindValue(sqlText(end.reason));
    update.addBindValue(end.exitCode);
    update.addBindValue(sqlText(end.reportPath));
    update.addBindValue(sqlText(end.reportSha256));
    update.addBindValue(RECORD_SIGNED);
    update.addBindValue(key.publicKeyHex());
    update.addBindValue(id(run));
    if (!update.exec())
        failWrite(update);
    // The condition finished IS NULL lets a run be closed once. A second call, or an unknown run
    // number, changes no row and ends here, before a new chain position could replace the first.
    if (update.numRowsAffected() != 1)
        fail(QStringLiteral("cannot close run %1").arg(run), QStringLiteral("no such open run"));

    RecordPlace place;
    place.chainId = chainId_;
    place.position = nextChainPosition(place.previousHash);
    // storedRunHash() gets the row's id and its place in the chain, not the values of the run's
    // end, so the end, record version and signer have to be in the table by now.
    const QByteArray hash = storedRunHash(db_, run, place);
    QSqlQuery chain(db_);
    chain.prepare(QStringLiteral("UPDATE runs SET chain_seq = ?, prev_hash = ?, record_hash = ?,"
                                 " signature = ? WHERE id = ?"));
    chain.addBindValue(id(place.position));
    chain.addBindValue(sqlText(place.previousHash));
    chain.addBindValue(QString::fromLatin1(hash.toHex()));
    // The signature is made over the raw bytes of the hash, while the table holds both in hex.
    chain.addBindValue(QString::fromLatin1(key.sign(hash).toHex()));
    chain.addBindValue(id(run));
    if (!chain.exec())
        failWrite(chain);
    transaction.commit();
    return ChainHead{place.position, QString::fromLatin1(hash.toHex())};
}

ChainHead RunHistory::addReport(std::int64_t run, const QString& path, const QString& sha256,
                                const QDateTime& saved) {
    const StationKey& key = signingKey();
    WriteTransaction transaction(*this);
    RecordPlace place;
    place.chainId = chainId_;
    place.position = nextChainPosition(place.previousHash);
    // record_hash starts as an empty text because the hash is computed by row id, which exists
    // only after the INSERT. The UPDATE below fills it in the same transaction, so no other
    // connection sees a report without its hash and signature.
    QSqlQuery insert(db_);
    insert.prepare(QStringLiteral("INSERT INTO reports (run_id, saved, path, sha256, chain_seq,"
                                  " prev_hash, record_hash, record_version, signer)"
                                  " VALUES (?, ?, ?, ?, ?, ?, '', ?, ?)"));
    insert.addBindValue(id(run));
    insert.addBindValue(sqlText(historyTime(saved)));
    insert.addBindValue(sqlText(path));
    insert.addBindValue(sqlText(sha256));
    insert.addBindValue(id(place.position));
    insert.addBindValue(sqlText(place.previousHash));
    insert.addBindValue(RECORD_SIGNED);
    insert.addBindValue(key.publicKeyHex());
    if (!insert.exec())
        failWrite(insert);
    const std::int64_t report = insert.lastInsertId().toLongLong();
    const QByteArray hash = storedReportHash(db_, report, place);
    QSqlQuery update(db_);
    update.prepare(
        QStringLiteral("UPDATE reports SET record_hash = ?, signature = ? WHERE id = ?"));
    update.addBindValue(QString::fromLatin1(hash.toHex()));
    update.addBindValue(QString::fromLatin1(key.sign(hash).toHex()));
    update.addBindValue(id(report));
    if (!update.exec())
        failWrite(update);
    transaction.commit();
    return ChainHead{place.position, QString::fromLatin1(hash.toHex())};
}

QList<OutboxRecord> RunHistory::outbox(int limit) {
    // Up to limit records are read from each table, since the next ones in chain order may all
    // come from one. With a limit of 2, runs at 1, 4, 5 and reports at 2, 3 give 1, 4 and 2, 3;
    // sorted and cut, 1 and 2 remain.
    QList<OutboxRecord> records;
    if (empty_)
        return records;
    QSqlQuery runs(db_);
    runs.setForwardOnly(true);
    runs.prepare(QStringLiteral("SELECT %1, report_path, chain_seq, record_version, prev_hash,"
                                " record_hash, signer, signature FROM runs"
                                " WHERE sent = 0 AND chain_seq IS NOT NULL ORDER BY chain_seq"
                                " LIMIT ?")
                     .arg(LISTED_RUN_COLUMNS));
    runs.addBindValue(limit);
    if (!runs.exec())
        failRead(runs);
    // The listed columns end with sent and chain_seq, after the RUN_COLUMN_COUNT columns that
    // readRun() takes. report_path follows at + 2 and the chain fields start at + 3, so a column
    // added to the SELECT moves this number.
    constexpr int RUN_CHAIN = RUN_COLUMN_COUNT + 3;
    while (runs.next()) {
        OutboxRecord record;
        record.run = runFrom(runs, false);
        // The report as recorded at the run's end, not one saved after it.
        record.run.end.reportPath = runs.value(RUN_CHAIN - 1).toString();
        record.localId = record.run.id;
        takeChainFields(runs, RUN_CHAIN, record);
        records << record;
    }
    QSqlQuery reports(db_);
    reports.setForwardOnly(true);
    reports.prepare(QStringLiteral(
        "SELECT r.id, runs.uuid, r.saved, r.path, r.sha256, r.chain_seq, r.record_version,"
        " r.prev_hash, r.record_hash, r.signer, r.signature FROM reports r"
        " JOIN runs ON runs.id = r.run_id WHERE r.sent = 0 ORDER BY r.chain_seq LIMIT ?"));
    reports.addBindValue(limit);
    if (!reports.exec())
        failRead(reports);
    while (reports.next()) {
        OutboxRecord record;
        record.isRun = false;
        record.localId = reports.value(0).toLongLong();
        record.runUuid = reports.value(1).toString();
        record.saved = reports.value(2).toString();
        record.path = reports.value(3).toString();
        record.sha256 = reports.value(4).toString();
        takeChainFields(reports, 5, record);
        records << record;
    }
    std::sort(records.begin(), records.end(),
              [](const OutboxRecord& a, const OutboxRecord& b) { return a.position < b.position; });
    if (records.size() > limit)
        records.resize(limit);
    // The rows are read after the cut, so no query is spent on runs that were dropped from the
    // batch.
    for (OutboxRecord& record : records)
        if (record.isRun)
            record.rows = rows(record.localId);
    return records;
}

void RunHistory::markSent(const QList<OutboxRecord>& records) {
    // The marks are set together or not at all: if one update throws, the whole batch stays in the
    // outbox.
    WriteTransaction transaction(*this);
    QSqlQuery run(db_);
    run.prepare(QStringLiteral("UPDATE runs SET sent = 1 WHERE id = ?"));
    QSqlQuery report(db_);
    report.prepare(QStringLiteral("UPDATE reports SET sent = 1 WHERE id = ?"));
    for (const OutboxRecord& record : records) {
        // localId counts within its own table, so isRun must choose the statement: run 5 and
        // report 5 are different records.
        QSqlQuery& query = record.isRun ? run : report;
        query.addBindValue(id(record.localId));
        if (!query.exec())
            failWrite(query);
    }
    transaction.commit();
}

std::int64_t RunHistory::outboxSize() {
    if (empty_)
        return 0;
    QSqlQuery query(db_);
    // Runs without a chain position are left out, as in outbox(). Reports need no such test
    // because addReport() inserts them with a position.
    if (!query.exec(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM runs WHERE sent = 0 AND chain_seq IS NOT NULL) +"
            " (SELECT COUNT(*) FROM reports WHERE sent = 0)")) ||
        !query.next())
        failRead(query);
    return query.value(0).toLongLong();
}

// Takes a query that is prepared and bound but not yet run. Its columns must be
// LISTED_RUN_COLUMNS, because runFrom() reads them by position.
QList<RunRecord> RunHistory::listRuns(QSqlQuery& query) {
    QList<RunRecord> runs;
    if (!query.exec())
        failRead(query);
    while (query.next())
        runs.append(runFrom(query, serverConfigured_));
    return runs;
}

QList<RunRecord> RunHistory::runsOf(const QString& serial) {
    if (empty_)
        return {};
    // Its own statement: an empty serial number is a value here, not "any".
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE serial = ?"
                                 " ORDER BY started DESC, id DESC")
                      .arg(LISTED_RUN_COLUMNS));
    query.addBindValue(sqlText(serial));
    return listRuns(query);
}

QList<RunRecord> RunHistory::findRuns(const RunFilter& filter) {
    if (empty_)
        return {};
    // With ESCAPE, a % or _ that follows a backslash in the pattern stands for itself instead of
    // matching other text.
    const SqlConditions conditions = runConditions(
        filter, SqlDialect{QStringLiteral("serial LIKE ? ESCAPE '\\'"),
                           QStringLiteral("started >= ?"), QStringLiteral("started < ?")});
    QString sql = QStringLiteral("SELECT %1 FROM runs").arg(LISTED_RUN_COLUMNS) +
                  conditions.where() + QStringLiteral(" ORDER BY started DESC, id DESC");
    // A limit of 0 or less adds no LIMIT, so every matching run is read.
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(sql);
    conditions.bind(query);
    return listRuns(query);
}

QList<HistoryRow> RunHistory::rows(std::int64_t run) {
    if (empty_)
        return {};
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT step, comment, lower_limit, result, upper_limit, mark,"
                                 " unit, lower_value, result_value, upper_value"
                                 " FROM result_rows WHERE run_id = ? ORDER BY row_index"));
    query.addBindValue(id(run));
    if (!query.exec())
        failRead(query);
    return readRows(query);
}

QString RunHistory::reportOf(std::int64_t run) {
    if (empty_)
        return QString();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE id = ?").arg(LISTED_RUN_COLUMNS));
    query.addBindValue(id(run));
    if (!query.exec())
        failRead(query);
    // Column 14, counted from 0, is the COALESCE in LISTED_RUN_COLUMNS: the path written at the
    // run's end, else the newest one saved later, else empty. An unknown run gives an empty path
    // too. A column put in before it would shift the number.
    return query.next() ? query.value(14).toString() : QString();
}

QList<YieldLine> RunHistory::yieldLines(const YieldQuery& filter) {
    if (empty_)
        return {};
    // Two streams, each an index in its order with nothing sorted but the
    // few first attempts: the closed runs by station and day, and each
    // unit's first closed run (the row min() picks gives the bare columns).
    // A unit's first attempt is its first over the whole history, so a
    // retest after the first day counted stays a retest.
    const SqlConditions conditions = yieldConditions(filter);
    // This query and the next return the same six columns, with 0 for the figures they do not
    // count, so readYieldLines() can read either. The day is the first ten characters of the start
    // time.
    QSqlQuery runs(db_);
    runs.setForwardOnly(true);
    runs.prepare(QStringLiteral("SELECT station, day, COUNT(*), 0, 0, 0 FROM"
                                " (SELECT station, substr(started, 1, 10) AS day FROM runs"
                                " WHERE finished IS NOT NULL)") +
                 conditions.where() + QStringLiteral(" GROUP BY station, day"));
    conditions.bind(runs);
    if (!runs.exec())
        failRead(runs);
    QList<YieldLine> lines = readYieldLines(runs);
    QSqlQuery firsts(db_);
    firsts.setForwardOnly(true);
    // In SQLite a comparison is 1 or 0, so SUM(verdict = 'PASSED') counts the first attempts that
    // passed.
    firsts.prepare(QStringLiteral("SELECT station, day, 0, COUNT(*), SUM(verdict = 'PASSED'), 0"
                                  " FROM (SELECT station, substr(started, 1, 10) AS day, verdict,"
                                  " MIN(started) FROM runs WHERE finished IS NOT NULL"
                                  " GROUP BY unit, serial)") +
                   conditions.where() + QStringLiteral(" GROUP BY station, day"));
    conditions.bind(firsts);
    if (!firsts.exec())
        failRead(firsts);
    // The map points into lines, so nothing may be added to or moved within the list until the
    // merge is done; that is why the sort comes last.
    QHash<QString, YieldLine*> byDay;
    for (YieldLine& line : lines)
        byDay.insert(line.station + QChar(0) + line.day, &line);
    for (const YieldLine& first : readYieldLines(firsts))
        if (YieldLine* line = byDay.value(first.station + QChar(0) + first.day)) {
            line->firstRuns = first.firstRuns;
            line->firstPassed = first.firstPassed;
        }
    // A unit that fails on Monday and passes on Tuesday at one station gives Monday 1 run, 1 first
    // attempt and 0 passed. Tuesday has 1 run and 0 first attempts, so 1 - 0 = 1 retest.
    for (YieldLine& line : lines)
        line.retests = line.runs - line.firstRuns;
    // Days are ISO text, so comparing them as strings puts them in date order; stations order the
    // lines within a day.
    std::sort(lines.begin(), lines.end(), [](const YieldLine& a, const YieldLine& b) {
        return a.day != b.day ? a.day < b.day : a.station < b.station;
    });
    return lines;
}

void RunHistory::stepResults(const CpkQuery& filter, CpkTally& tally) {
    if (empty_)
        return;
    QString sql = QStringLiteral(
        "SELECT r.station, r.unit, rr.lower_value, rr.upper_value, rr.result_value"
        " FROM result_rows rr JOIN runs r ON r.id = rr.run_id"
        " WHERE trim(rr.step) = ? AND rr.result_value IS NOT NULL AND r.finished IS NOT NULL");
    if (filter.since.isValid())
        sql += QStringLiteral(" AND r.started >= ?");
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(sql);
    // Bound in the order in which the conditions were put into the statement: the step, then the
    // date if there is one.
    query.addBindValue(filter.step.trimmed());
    // A bare date sorts before any time text that begins with it, so with "2026-12-15" a run
    // started at "2026-12-15T08:00" is included and the first day counts in full.
    if (filter.since.isValid())
        query.addBindValue(filter.since.toString(Qt::ISODate));
    if (!query.exec())
        failRead(query);
    // Results go to the tally one at a time, so this method holds no list of them. It adds to
    // whatever the tally already contains.
    while (query.next())
        tally.add(query.value(0).toString(), query.value(1).toString(), numberFrom(query.value(2)),
                  numberFrom(query.value(3)), query.value(4).toDouble());
}

// finishRun() sets the end time and the chain position in one transaction, so the runs it closes
// are not counted here.
std::int64_t RunHistory::closedOutsideChain() {
    if (empty_)
        return 0;
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral(
            "SELECT COUNT(*) FROM runs WHERE finished IS NOT NULL AND chain_seq IS NULL")) ||
        !query.next())
        failRead(query);
    return query.value(0).toLongLong();
}

// Counts runs that are still going as well as those whose program ended before finishRun(); the
// table does not tell the two apart.
std::int64_t RunHistory::openRuns() {
    if (empty_)
        return 0;
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM runs WHERE finished IS NULL")) ||
        !query.next())
        failRead(query);
    return query.value(0).toLongLong();
}

ReportCheck RunHistory::checkReport(const QString& path, const QByteArray& bytes) {
    ReportCheck check;
    if (empty_)
        return check;
    // Each lookup goes through an index, so a report no run recorded is
    // answered at once however long the history is.
    const auto newest = [&](const char* sql, const QString& value) {
        QSqlQuery query(db_);
        query.prepare(QString::fromLatin1(sql));
        query.addBindValue(value);
        query.addBindValue(value);
        if (!query.exec())
            failRead(query);
        std::pair<std::int64_t, std::int64_t> found{0, 0};
        if (query.next())
            found = {query.value(0).toLongLong(), query.value(1).toLongLong()};
        return found;
    };
    const auto details = [&](std::int64_t run) {
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("SELECT serial, started, station FROM runs WHERE id = ?"));
        query.addBindValue(id(run));
        if (!query.exec())
            failRead(query);
        check.runId = run;
        if (query.next()) {
            check.serial = query.value(0).toString();
            check.started = query.value(1).toString();
            check.station = query.value(2).toString();
        }
    };
    // The content is looked up before the path, so a report that was moved or renamed is still
    // found as recorded. The highest run id wins, then the highest position; a run without a
    // position gives 0.
    const auto byHash = newest("SELECT id, COALESCE(chain_seq, 0) FROM runs WHERE report_sha256 = ?"
                               " UNION ALL SELECT run_id, chain_seq FROM reports WHERE sha256 = ?"
                               " ORDER BY 1 DESC, 2 DESC LIMIT 1",
                               sha256Hex(bytes));
    if (byHash.first != 0) {
        check.result = ReportCheck::Recorded;
        check.position = byHash.second;
        details(byHash.first);
        return check;
    }
    // By now no recorded hash fits these bytes, so a hit on the path means that a report was
    // recorded there, but not with this content. Without a hit, check keeps its initial result.
    const auto byPath = newest("SELECT id, 0 FROM runs WHERE report_path = ?"
                               " UNION ALL SELECT run_id, 0 FROM reports WHERE path = ?"
                               " ORDER BY 1 DESC LIMIT 1",
                               QFileInfo(path).absoluteFilePath());
    if (byPath.first != 0) {
        check.result = ReportCheck::Differs;
        details(byPath.first);
    }
    return check;
}

ChainCheck RunHistory::checkChain() {
    ChainTrust trust;
    trust.ownKey = ownPublicKey(keyFile_);
    // The :: picks the free function; without it the name would find this method first, which
    // takes no arguments.
    return ::checkChain(*this, trust);
}

QString historyCsvHeader() {
    return QStringLiteral("run_id,started,finished,station,reporter,unit,serial,test_file,"
                          "test_file_sha256,program_version,identification,verdict,reason,"
                          "exit_code,report,report_sha256,source_model,run_uuid,server");
}

QString historyCsvLine(const RunRecord& run) {
    // The cells must stand in the order of historyCsvHeader(). An open run gets a blank end time
    // and exit code and the verdict OPEN, so that values not yet set are not taken for a result.
    const QStringList cells{run.id > 0 ? QString::number(run.id) : QString(),
                            historyTime(run.start.started),
                            run.closed ? historyTime(run.end.finished) : QString(),
                            run.start.station,
                            run.start.reporter,
                            run.start.unit,
                            run.start.serial,
                            run.start.testFile,
                            run.start.testFileSha256,
                            run.start.programVersion,
                            run.start.identification,
                            run.closed ? run.end.verdict : QStringLiteral("OPEN"),
                            run.end.reason,
                            run.closed ? QString::number(run.end.exitCode) : QString(),
                            run.end.reportPath,
                            run.end.reportSha256,
                            run.start.sourceModel,
                            run.start.uuid,
                            serverStateText(run.server)};
    // Control characters are replaced before csvField() runs, so a cell is quoted by the text that
    // is really printed, and a line break in a name cannot split the record.
    QStringList fields;
    // The list is read on a terminal too: a unit name's escape sequence or
    // line break shows as U+FFFD instead of acting there.
    for (const QString& cell : cells)
        fields << csvField(controlCharactersReplaced(cell, QString(QChar::ReplacementCharacter)));
    return fields.join(QLatin1Char(','));
}
