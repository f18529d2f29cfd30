#include "runhistory.h"

#include "csvcell.h"
#include "settingslocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>
#include <QVariant>

namespace {

constexpr int SCHEMA_VERSION = 1;
// How long a writer waits for another program's transaction to end.
constexpr int BUSY_TIMEOUT_MS = 10000;

const char* const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY,"
    " started TEXT NOT NULL, finished TEXT,"
    " station TEXT NOT NULL, reporter TEXT NOT NULL, unit TEXT NOT NULL, serial TEXT NOT NULL,"
    " test_file TEXT NOT NULL, test_file_sha256 TEXT NOT NULL,"
    " program_version TEXT NOT NULL, identification TEXT NOT NULL,"
    " verdict TEXT, reason TEXT, exit_code INTEGER,"
    " report_path TEXT, report_sha256 TEXT,"
    " chain_seq INTEGER UNIQUE, prev_hash TEXT, record_hash TEXT)",
    "CREATE INDEX IF NOT EXISTS runs_by_serial ON runs(serial, started)",
    "CREATE INDEX IF NOT EXISTS runs_by_unit ON runs(unit, started)",
    "CREATE INDEX IF NOT EXISTS runs_by_start ON runs(started)",
    "CREATE INDEX IF NOT EXISTS runs_by_report ON runs(report_sha256)",
    "CREATE TABLE IF NOT EXISTS result_rows ("
    " run_id INTEGER NOT NULL, row_index INTEGER NOT NULL,"
    " step TEXT NOT NULL, comment TEXT NOT NULL, lower_limit TEXT NOT NULL,"
    " result TEXT NOT NULL, upper_limit TEXT NOT NULL, mark TEXT NOT NULL,"
    " PRIMARY KEY (run_id, row_index)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS reports ("
    " id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, saved TEXT NOT NULL,"
    " path TEXT NOT NULL, sha256 TEXT NOT NULL,"
    " chain_seq INTEGER UNIQUE NOT NULL, prev_hash TEXT NOT NULL, record_hash TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS reports_by_hash ON reports(sha256)",
    "CREATE INDEX IF NOT EXISTS reports_by_run ON reports(run_id)",
};

// The columns a RunRecord is read from; the report column shows a report
// saved after the run when none was written at its end.
const char* const RUN_COLUMNS =
    "id, started, finished, station, reporter, unit, serial, test_file, test_file_sha256,"
    " program_version, identification, verdict, reason, exit_code, report_path, report_sha256";
const char* const LISTED_RUN_COLUMNS =
    "id, started, finished, station, reporter, unit, serial, test_file, test_file_sha256,"
    " program_version, identification, verdict, reason, exit_code,"
    " COALESCE(NULLIF(report_path, ''),"
    "  (SELECT path FROM reports WHERE run_id = runs.id ORDER BY id DESC LIMIT 1), ''),"
    " report_sha256";

RunRecord runFrom(const QSqlQuery& query) {
    RunRecord run;
    run.id = query.value(0).toLongLong();
    run.start.started = historyTimeFrom(query.value(1).toString());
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
    run.end.exitCode = query.value(13).toInt();
    run.end.reportPath = query.value(14).toString();
    run.end.reportSha256 = query.value(15).toString();
    return run;
}

// A text value to bind: a null QString would be stored as NULL.
QString text(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

// Fields joined so that no two different lists give the same bytes.
class HashInput {
public:
    HashInput& operator<<(const QString& field) {
        const QByteArray bytes = field.toUtf8();
        hash_.addData(QByteArray::number(bytes.size()));
        hash_.addData(QByteArrayView(":"));
        hash_.addData(bytes);
        return *this;
    }
    HashInput& operator<<(std::int64_t number) { return *this << QString::number(number); }
    QString hex() { return QString::fromLatin1(hash_.result().toHex()); }

private:
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};

// The stored times as they are in the file (not parsed and formatted again).
QString runHash(const QSqlQuery& runRow, const QList<HistoryRow>& rows, std::int64_t position,
                const QString& previousHash) {
    HashInput input;
    input << QStringLiteral("run") << position << previousHash;
    for (int col = 0; col < 16; ++col)
        input << runRow.value(col).toString();
    input << static_cast<std::int64_t>(rows.size());
    for (const HistoryRow& row : rows)
        input << row.step << row.comment << row.lowerLimit << row.result << row.upperLimit
              << row.mark;
    return input.hex();
}

QString reportHash(std::int64_t id, std::int64_t run, const QString& saved, const QString& path,
                   const QString& sha256, std::int64_t position, const QString& previousHash) {
    HashInput input;
    input << QStringLiteral("report") << position << previousHash << id << run << saved << path
          << sha256;
    return input.hex();
}

} // namespace

QString historyFileName() {
    return userDataFolder() + QStringLiteral("/history.sqlite");
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A write transaction that holds the write lock from its start, so two
// programs never both read the chain's end and then both append to it.
class WriteTransaction {
public:
    explicit WriteTransaction(RunHistory& history, QSqlDatabase& db) : history_(history), db_(db) {
        QSqlQuery begin(db_);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw HistoryError(QStringLiteral("History \"%1\": cannot begin a write: %2")
                                   .arg(history_.fileName(), begin.lastError().text())
                                   .toStdString());
    }
    ~WriteTransaction() {
        if (!done_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() {
        QSqlQuery end(db_);
        if (!end.exec(QStringLiteral("COMMIT")))
            throw HistoryError(QStringLiteral("History \"%1\": cannot commit: %2")
                                   .arg(history_.fileName(), end.lastError().text())
                                   .toStdString());
        done_ = true;
    }

private:
    RunHistory& history_;
    QSqlDatabase& db_;
    bool done_ = false;
};

RunHistory::RunHistory(const QString& fileName, Access access)
    : fileName_(fileName), connection_(QUuid::createUuid().toString()) {
    if (access == Access::ReadOnly && !QFileInfo::exists(fileName)) {
        empty_ = true;
        return;
    }
    if (access == Access::ReadWrite && !QDir().mkpath(QFileInfo(fileName).absolutePath()))
        fail(QStringLiteral("cannot create its folder"), QStringLiteral("mkdir failed"));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db_.isValid())
        fail(QStringLiteral("cannot be opened"), QStringLiteral("the Qt SQLite driver is missing"));
    db_.setDatabaseName(fileName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BUSY_TIMEOUT_MS);
    if (access == Access::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db_.setConnectOptions(options);
    if (!db_.open())
        fail(QStringLiteral("cannot be opened"), db_.lastError().text());
    if (access == Access::ReadOnly)
        return;
    // WAL: readers never block the writer, and a row is on disk once its
    // transaction commits. NORMAL syncs at checkpoints only: a crash of the
    // program loses nothing committed, a power cut at most the last rows.
    {
        QSqlQuery mode(db_);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next() ||
            mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("cannot be switched to WAL mode"), mode.lastError().text());
    }
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    WriteTransaction transaction(*this, db_);
    for (const char* statement : SCHEMA)
        exec(QString::fromLatin1(statement));
    exec(QStringLiteral("PRAGMA user_version=%1").arg(SCHEMA_VERSION));
    transaction.commit();
}

RunHistory::~RunHistory() {
    appendRow_.reset();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

void RunHistory::fail(const QString& what, const QString& reason) const {
    throw HistoryError(
        QStringLiteral("History \"%1\" %2: %3").arg(fileName_, what, reason).toStdString());
}

void RunHistory::exec(const QString& sql) {
    QSqlQuery query(db_);
    if (!query.exec(sql))
        fail(QStringLiteral("cannot be written"), query.lastError().text());
}

std::int64_t RunHistory::beginRun(const RunStart& start) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral(
        "INSERT INTO runs (started, station, reporter, unit, serial, test_file, test_file_sha256,"
        " program_version, identification) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QString& value :
         {historyTime(start.started), start.station, start.reporter, start.unit, start.serial,
          start.testFile, start.testFileSha256, start.programVersion, start.identification})
        query.addBindValue(text(value));
    if (!query.exec())
        fail(QStringLiteral("cannot be written"), query.lastError().text());
    return query.lastInsertId().toLongLong();
}

void RunHistory::appendRow(std::int64_t run, std::int32_t index, const HistoryRow& row) {
    if (!appendRow_) {
        appendRow_ = std::make_unique<QSqlQuery>(db_);
        if (!appendRow_->prepare(
                QStringLiteral("INSERT INTO result_rows (run_id, row_index, step, comment,"
                               " lower_limit, result, upper_limit, mark)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))) {
            const QString reason = appendRow_->lastError().text();
            appendRow_.reset();
            fail(QStringLiteral("cannot be written"), reason);
        }
    }
    QSqlQuery& query = *appendRow_;
    query.addBindValue(QVariant::fromValue<qlonglong>(run));
    query.addBindValue(index);
    for (const QString& value :
         {row.step, row.comment, row.lowerLimit, row.result, row.upperLimit, row.mark})
        query.addBindValue(text(value));
    if (!query.exec())
        fail(QStringLiteral("cannot be written"), query.lastError().text());
}

std::int64_t RunHistory::nextChainPosition(QString& previousHash) {
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral(
            "SELECT seq, hash FROM (SELECT chain_seq AS seq, record_hash AS hash FROM runs"
            " WHERE chain_seq IS NOT NULL UNION ALL SELECT chain_seq, record_hash FROM reports)"
            " ORDER BY seq DESC LIMIT 1")))
        fail(QStringLiteral("cannot be read"), query.lastError().text());
    if (!query.next()) {
        previousHash.clear();
        return 1;
    }
    previousHash = query.value(1).toString();
    const std::int64_t next = query.value(0).toLongLong() + 1;
    query.finish();
    return next;
}

void RunHistory::finishRun(std::int64_t run, const RunEnd& end) {
    WriteTransaction transaction(*this, db_);
    QSqlQuery update(db_);
    update.prepare(QStringLiteral(
        "UPDATE runs SET finished = ?, verdict = ?, reason = ?, exit_code = ?, report_path = ?,"
        " report_sha256 = ? WHERE id = ? AND finished IS NULL"));
    update.addBindValue(text(historyTime(end.finished)));
    update.addBindValue(text(end.verdict));
    update.addBindValue(text(end.reason));
    update.addBindValue(end.exitCode);
    update.addBindValue(text(end.reportPath));
    update.addBindValue(text(end.reportSha256));
    update.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!update.exec())
        fail(QStringLiteral("cannot be written"), update.lastError().text());
    if (update.numRowsAffected() != 1)
        fail(QStringLiteral("cannot close run %1").arg(run), QStringLiteral("no such open run"));

    QString previousHash;
    const std::int64_t position = nextChainPosition(previousHash);
    QSqlQuery stored(db_);
    stored.prepare(QStringLiteral("SELECT %1 FROM runs WHERE id = ?").arg(RUN_COLUMNS));
    stored.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!stored.exec() || !stored.next())
        fail(QStringLiteral("cannot be read"), stored.lastError().text());
    const QString hash = runHash(stored, rows(run), position, previousHash);
    // A statement still reading would keep the transaction from committing.
    stored.finish();
    QSqlQuery chain(db_);
    chain.prepare(QStringLiteral(
        "UPDATE runs SET chain_seq = ?, prev_hash = ?, record_hash = ? WHERE id = ?"));
    chain.addBindValue(QVariant::fromValue<qlonglong>(position));
    chain.addBindValue(text(previousHash));
    chain.addBindValue(hash);
    chain.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!chain.exec())
        fail(QStringLiteral("cannot be written"), chain.lastError().text());
    transaction.commit();
}

void RunHistory::addReport(std::int64_t run, const QString& path, const QString& sha256,
                           const QDateTime& saved) {
    WriteTransaction transaction(*this, db_);
    QString previousHash;
    const std::int64_t position = nextChainPosition(previousHash);
    QSqlQuery insert(db_);
    insert.prepare(QStringLiteral("INSERT INTO reports (run_id, saved, path, sha256, chain_seq,"
                                  " prev_hash, record_hash) VALUES (?, ?, ?, ?, ?, ?, '')"));
    insert.addBindValue(QVariant::fromValue<qlonglong>(run));
    insert.addBindValue(text(historyTime(saved)));
    insert.addBindValue(text(path));
    insert.addBindValue(text(sha256));
    insert.addBindValue(QVariant::fromValue<qlonglong>(position));
    insert.addBindValue(text(previousHash));
    if (!insert.exec())
        fail(QStringLiteral("cannot be written"), insert.lastError().text());
    const std::int64_t id = insert.lastInsertId().toLongLong();
    QSqlQuery hash(db_);
    hash.prepare(QStringLiteral("UPDATE reports SET record_hash = ? WHERE id = ?"));
    hash.addBindValue(
        reportHash(id, run, historyTime(saved), path, sha256, position, previousHash));
    hash.addBindValue(QVariant::fromValue<qlonglong>(id));
    if (!hash.exec())
        fail(QStringLiteral("cannot be written"), hash.lastError().text());
    transaction.commit();
}

QList<RunRecord> RunHistory::runsOf(const QString& serial) {
    QList<RunRecord> runs;
    if (empty_)
        return runs;
    // Its own statement: an empty serial number is a value here, not "any".
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE serial = ?"
                                 " ORDER BY started DESC, id DESC")
                      .arg(LISTED_RUN_COLUMNS));
    query.addBindValue(text(serial));
    if (!query.exec())
        fail(QStringLiteral("cannot be read"), query.lastError().text());
    while (query.next())
        runs.append(runFrom(query));
    return runs;
}

QList<RunRecord> RunHistory::findRuns(const RunFilter& filter) {
    QList<RunRecord> runs;
    if (empty_)
        return runs;
    // Only bound values reach the statement: a filter text cannot change it.
    QStringList conditions;
    QVariantList values;
    if (!filter.serial.isEmpty()) {
        conditions << QStringLiteral("serial = ?");
        values << filter.serial;
    }
    if (!filter.unit.isEmpty()) {
        conditions << QStringLiteral("unit = ?");
        values << filter.unit;
    }
    if (filter.from.isValid()) {
        conditions << QStringLiteral("started >= ?");
        values << historyTime(filter.from);
    }
    if (filter.to.isValid()) {
        conditions << QStringLiteral("started < ?");
        values << historyTime(filter.to);
    }
    QString sql = QStringLiteral("SELECT %1 FROM runs").arg(LISTED_RUN_COLUMNS);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY started DESC, id DESC");
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(QStringLiteral("cannot be read"), query.lastError().text());
    while (query.next())
        runs.append(runFrom(query));
    return runs;
}

QList<HistoryRow> RunHistory::rows(std::int64_t run) {
    QList<HistoryRow> rows;
    if (empty_)
        return rows;
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT step, comment, lower_limit, result, upper_limit, mark"
                                 " FROM result_rows WHERE run_id = ? ORDER BY row_index"));
    query.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!query.exec())
        fail(QStringLiteral("cannot be read"), query.lastError().text());
    while (query.next())
        rows.append(HistoryRow{query.value(0).toString(), query.value(1).toString(),
                               query.value(2).toString(), query.value(3).toString(),
                               query.value(4).toString(), query.value(5).toString()});
    return rows;
}

QString RunHistory::reportOf(std::int64_t run) {
    if (empty_)
        return QString();
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE id = ?").arg(LISTED_RUN_COLUMNS));
    query.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!query.exec())
        fail(QStringLiteral("cannot be read"), query.lastError().text());
    return query.next() ? query.value(14).toString() : QString();
}

ReportCheck RunHistory::checkReport(const QString& path, const QByteArray& bytes) {
    ReportCheck check;
    if (empty_)
        return check;
    const auto runDetails = [&](std::int64_t run) {
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("SELECT serial, started, station FROM runs WHERE id = ?"));
        query.addBindValue(QVariant::fromValue<qlonglong>(run));
        if (!query.exec())
            fail(QStringLiteral("cannot be read"), query.lastError().text());
        check.runId = run;
        if (query.next()) {
            check.serial = query.value(0).toString();
            check.started = query.value(1).toString();
            check.station = query.value(2).toString();
        }
    };
    const auto firstRun = [&](const QString& sql, const QString& value) -> std::int64_t {
        QSqlQuery query(db_);
        query.prepare(sql);
        query.addBindValue(value);
        query.addBindValue(value);
        if (!query.exec())
            fail(QStringLiteral("cannot be read"), query.lastError().text());
        return query.next() ? query.value(0).toLongLong() : 0;
    };
    if (const std::int64_t run =
            firstRun(QStringLiteral("SELECT id FROM runs WHERE report_sha256 = ? UNION"
                                    " SELECT run_id FROM reports WHERE sha256 = ? ORDER BY 1 DESC"),
                     sha256Hex(bytes))) {
        check.result = ReportCheck::Recorded;
        runDetails(run);
        return check;
    }
    if (const std::int64_t run =
            firstRun(QStringLiteral("SELECT id FROM runs WHERE report_path = ? UNION"
                                    " SELECT run_id FROM reports WHERE path = ? ORDER BY 1 DESC"),
                     QFileInfo(path).absoluteFilePath())) {
        check.result = ReportCheck::Differs;
        runDetails(run);
    }
    return check;
}

ChainCheck RunHistory::checkChain() {
    ChainCheck check;
    if (empty_)
        return check;
    QSqlQuery open(db_);
    if (!open.exec(QStringLiteral("SELECT COUNT(*) FROM runs WHERE chain_seq IS NULL")) ||
        !open.next())
        fail(QStringLiteral("cannot be read"), open.lastError().text());
    check.openRuns = open.value(0).toLongLong();

    QSqlQuery entries(db_);
    entries.setForwardOnly(true);
    if (!entries.exec(QStringLiteral(
            "SELECT chain_seq, 'run', id, prev_hash, record_hash FROM runs"
            " WHERE chain_seq IS NOT NULL UNION ALL"
            " SELECT chain_seq, 'report', id, prev_hash, record_hash FROM reports ORDER BY 1")))
        fail(QStringLiteral("cannot be read"), entries.lastError().text());
    QString previousHash;
    std::int64_t expected = 1;
    const auto broken = [&check](const QString& record, const QString& problem) {
        check.intact = false;
        check.firstBad = record;
        check.problem = problem;
        return check;
    };
    while (entries.next()) {
        const std::int64_t position = entries.value(0).toLongLong();
        const bool isRun = entries.value(1).toString() == QLatin1String("run");
        const std::int64_t id = entries.value(2).toLongLong();
        const QString storedPrevious = entries.value(3).toString();
        const QString storedHash = entries.value(4).toString();
        QString actual;
        QString name;
        if (isRun) {
            name = QStringLiteral("run %1").arg(id);
            QSqlQuery stored(db_);
            stored.prepare(QStringLiteral("SELECT %1 FROM runs WHERE id = ?").arg(RUN_COLUMNS));
            stored.addBindValue(QVariant::fromValue<qlonglong>(id));
            if (!stored.exec() || !stored.next())
                fail(QStringLiteral("cannot be read"), stored.lastError().text());
            actual = runHash(stored, rows(id), position, storedPrevious);
        } else {
            QSqlQuery stored(db_);
            stored.prepare(QStringLiteral("SELECT run_id, saved, path, sha256 FROM reports"
                                          " WHERE id = ?"));
            stored.addBindValue(QVariant::fromValue<qlonglong>(id));
            if (!stored.exec() || !stored.next())
                fail(QStringLiteral("cannot be read"), stored.lastError().text());
            const std::int64_t run = stored.value(0).toLongLong();
            name = QStringLiteral("report %1 of run %2").arg(id).arg(run);
            actual = reportHash(id, run, stored.value(1).toString(), stored.value(2).toString(),
                                stored.value(3).toString(), position, storedPrevious);
        }
        if (position != expected)
            return broken(name, QStringLiteral("the record at chain position %1 is missing; "
                                               "this one is at position %2")
                                    .arg(expected)
                                    .arg(position));
        if (storedPrevious != previousHash)
            return broken(name, QStringLiteral("it does not hold the hash of the record before "
                                               "it (that record was changed or replaced)"));
        if (actual != storedHash)
            return broken(name, QStringLiteral("its fields or result rows were changed after "
                                               "it was recorded"));
        previousHash = storedHash;
        ++expected;
        ++check.records;
    }
    return check;
}

QString historyCsvHeader() {
    return QStringLiteral("run_id,started,finished,station,reporter,unit,serial,test_file,"
                          "test_file_sha256,program_version,identification,verdict,reason,"
                          "exit_code,report,report_sha256");
}

QString historyCsvLine(const RunRecord& run) {
    const QStringList cells{QString::number(run.id),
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
                            run.end.reportSha256};
    QStringList fields;
    // The list is read on a terminal too: a unit name's escape sequence or
    // line break shows as U+FFFD instead of acting there.
    for (const QString& cell : cells)
        fields << csvField(controlCharactersReplaced(cell, QString(QChar::ReplacementCharacter)));
    return fields.join(QLatin1Char(','));
}
