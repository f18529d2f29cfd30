/*
 * Stores closed runs, reports and chain heads in a shared PostgreSQL database and reads them back
 * for lists and statistics. Constructing the object opens the connection and brings the tables up
 * to date, so the other methods can count on the current schema. send() writes a batch and its
 * newest hash in one transaction; the reading methods each run one statement. Statements go
 * through exec() or run(), which hand a failure to fail(); that rolls back an open transaction,
 * updates usable_ and inTransaction_ and raises HistoryError.
 */
#include "serverhistory.h"

#include "sqlparts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Serialises schema changes between stations that start at once.
constexpr qint64 SCHEMA_LOCK = 0x54455a48; // "TEZH"

// Each version's statements; version N is applied when the server is below it.
const char* const VERSION_1[] = {
    "CREATE TABLE station_keys ("
    " station text NOT NULL, public_key text NOT NULL,"
    " registered timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (station, public_key))",
    "CREATE TABLE runs ("
    " run_uuid uuid PRIMARY KEY, chain_id uuid NOT NULL, chain_seq bigint NOT NULL,"
    " started timestamptz NOT NULL, finished timestamptz NOT NULL,"
    " station text NOT NULL, reporter text NOT NULL, unit text NOT NULL, serial text NOT NULL,"
    " test_file text NOT NULL, test_file_sha256 text NOT NULL, program_version text NOT NULL,"
    " identification text NOT NULL, source_model text NOT NULL,"
    " verdict text NOT NULL, reason text NOT NULL, exit_code integer NOT NULL,"
    " report_path text NOT NULL, report_sha256 text NOT NULL,"
    " record_version integer NOT NULL, prev_hash text NOT NULL, record_hash text NOT NULL,"
    " signer text, signature text, received timestamptz NOT NULL DEFAULT now(),"
    " UNIQUE (chain_id, chain_seq))",
    "CREATE INDEX runs_by_serial ON runs (serial, started)",
    "CREATE INDEX runs_by_part ON runs (unit, serial, started, run_uuid)",
    "CREATE INDEX runs_by_start ON runs (started)",
    "CREATE TABLE result_rows ("
    " run_uuid uuid NOT NULL REFERENCES runs ON DELETE CASCADE, row_index integer NOT NULL,"
    " step text NOT NULL, comment text NOT NULL, lower_limit text NOT NULL, result text NOT NULL,"
    " upper_limit text NOT NULL, mark text NOT NULL, unit text NOT NULL,"
    " lower_value double precision, result_value double precision,"
    " upper_value double precision, PRIMARY KEY (run_uuid, row_index))",
    "CREATE INDEX result_rows_by_step ON result_rows (btrim(step))",
    "CREATE TABLE reports ("
    " chain_id uuid NOT NULL, chain_seq bigint NOT NULL, run_uuid uuid NOT NULL REFERENCES runs,"
    " saved timestamptz NOT NULL, path text NOT NULL, sha256 text NOT NULL,"
    " record_version integer NOT NULL, prev_hash text NOT NULL, record_hash text NOT NULL,"
    " signer text, signature text, received timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (chain_id, chain_seq))",
    "CREATE TABLE anchors ("
    " chain_id uuid NOT NULL, chain_seq bigint NOT NULL, head_hash text NOT NULL,"
    " station text NOT NULL, signer text NOT NULL, anchored timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (chain_id, chain_seq))",
};

struct Migration {
    const char* const* statements;
    std::size_t count;
};
// Entry N - 1 holds version N. A server that has run a list does not run it again, so a change to
// the tables belongs in a new entry at the end; an edit to an old list would reach new servers
// alone.
const Migration MIGRATIONS[] = {{VERSION_1, std::size(VERSION_1)}};
// Raising the version without adding a list, or the reverse, stops the build here; otherwise
// upgradeSchema() would index past the end or leave the new list unused.
static_assert(std::size(MIGRATIONS) == SERVER_SCHEMA_VERSION);

// Times travel as UTC text both ways, so no driver or session time zone
// can shift them.
QString utcText(const char* column) {
    // AT TIME ZONE turns the stored instant into UTC clock time before it is formatted:
    // 20:25:18.123+01 reads 19:25:18.123Z, the form historyTime() writes. Column goes into the SQL
    // as it is, so pass column names only, not values.
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(QLatin1String(column));
}

// As readRun() takes them; the server's runs have no local number.
QString listedColumns() {
    return QStringLiteral("0, %1, %2, station, reporter, unit, serial, test_file,"
                          " test_file_sha256, program_version, identification, verdict, reason,"
                          " exit_code, report_path, report_sha256, run_uuid::text, source_model")
        .arg(utcText("started"), utcText("finished"));
}

RunRecord runFrom(const QSqlQuery& query) {
    RunRecord run = readRun(query);
    run.server = ServerState::Sent;
    return run;
}

// Gives a keyless record NULL in signer and signature instead of an empty text; the null variant
// still has the string type.
QVariant orNull(const QString& value) {
    return value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
}

} // namespace

// Each object names its connection with a fresh UUID, since addDatabase() replaces an existing
// connection of the same name. A failure in any step raises, so no object exists without a current
// schema.
ServerHistory::ServerHistory(const ServerAddress& address)
    : address_(address), connection_(QUuid::createUuid().toString()) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    if (!db_.isValid())
        throw HistoryError(QStringLiteral("History server \"%1\" cannot be reached: Qt's "
                                          "PostgreSQL driver is missing (Debian package "
                                          "libqt6sql6-psql)")
                               .arg(address_.text)
                               .toStdString());
    address_.apply(db_);
    if (!db_.open()) {
        usable_ = false;
        throw HistoryError(QStringLiteral("History server \"%1\" cannot be reached: %2")
                               .arg(address_.text, db_.lastError().text().trimmed())
                               .toStdString());
    }
    // No statement may hold the writer longer than this.
    run(QStringLiteral("SET statement_timeout = '30s'"), QStringLiteral("cannot be set up"));
    // The server's notices ("already exists, skipping") are not the user's business.
    run(QStringLiteral("SET client_min_messages = warning"), QStringLiteral("cannot be set up"));
    upgradeSchema();
}

ServerHistory::~ServerHistory() {
    if (db_.isValid()) {
        db_.close();
        // The member handle is emptied first, because removeDatabase() wants no handle or query
        // left on the connection. The queries are locals of the methods and are gone by now.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Does not return, so callers of exec() and run() need no check of their own. A refused value
// leaves the connection usable, a lost connection does not, and usable_ once false stays false.
// The rollback matters because PostgreSQL refuses further statements in a failed transaction.
void ServerHistory::fail(const QString& what, const QSqlQuery& query) {
    usable_ = usable_ && db_.isOpen() && query.lastError().type() != QSqlError::ConnectionError;
    // A failed statement leaves no transaction half done behind it.
    if (inTransaction_ && db_.isOpen())
        db_.rollback();
    inTransaction_ = false;
    throw HistoryError(QStringLiteral("History server \"%1\" %2: %3")
                           .arg(address_.text,
                                what.isEmpty() ? QStringLiteral("refused a statement") : what,
                                query.lastError().text().trimmed())
                           .toStdString());
}

void ServerHistory::exec(QSqlQuery& query, const QString& what) {
    if (!query.exec())
        fail(what, query);
}

// Statements without values go as they are: the server cannot prepare
// utility statements (SET, CREATE).
void ServerHistory::run(const QString& sql, const QString& what) {
    QSqlQuery query(db_);
    if (!query.exec(sql))
        fail(what, query);
}

void ServerHistory::beginTransaction() {
    if (!db_.transaction()) {
        usable_ = false;
        throw HistoryError(QStringLiteral("History server \"%1\" cannot begin a transaction: %2")
                               .arg(address_.text, db_.lastError().text())
                               .toStdString());
    }
    inTransaction_ = true;
}

void ServerHistory::commitTransaction(const QString& what) {
    if (!db_.commit()) {
        inTransaction_ = false;
        // After a failed commit it is not known whether the server stored the work, so the
        // connection is given up. Sending the same records again does no harm: those already there
        // are skipped.
        usable_ = false;
        throw HistoryError(QStringLiteral("History server \"%1\" %2: %3")
                               .arg(address_.text, what, db_.lastError().text().trimmed())
                               .toStdString());
    }
    inTransaction_ = false;
}

// Runs the lists the server lacks in one transaction; PostgreSQL rolls back CREATE TABLE too, so a
// failure halfway leaves the old schema. On an empty database the version is 0 and list 1 runs; at
// version 1 the loop is not entered.
void ServerHistory::upgradeSchema() {
    const QString what = QStringLiteral("cannot be brought up to date");
    beginTransaction();
    QSqlQuery query(db_);
    // The lock comes before the version is read: a second station starting at the same moment
    // waits here until the first commits, then reads the new version and finds nothing to do. The
    // end of the transaction frees the lock.
    query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    query.addBindValue(SCHEMA_LOCK);
    exec(query, what);
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)"),
        what);
    // max() over an empty table still yields one row, holding NULL, which toInt() turns into 0.
    query.prepare(QStringLiteral("SELECT max(version) FROM schema_version"));
    exec(query, what);
    const int version = query.next() ? query.value(0).toInt() : 0;
    if (version > SERVER_SCHEMA_VERSION) {
        // No statement failed, so fail() would have no error to report; the rollback done here
        // frees the lock.
        db_.rollback();
        inTransaction_ = false;
        throw HistoryError(QStringLiteral("History server \"%1\" holds a newer history (version "
                                          "%2; this program knows %3)")
                               .arg(address_.text)
                               .arg(version)
                               .arg(SERVER_SCHEMA_VERSION)
                               .toStdString());
    }
    for (int next = version + 1; next <= SERVER_SCHEMA_VERSION; ++next) {
        const Migration& migration = MIGRATIONS[next - 1];
        for (std::size_t n = 0; n < migration.count; ++n)
            run(QString::fromLatin1(migration.statements[n]), what);
        query.prepare(QStringLiteral("INSERT INTO schema_version VALUES (?)"));
        query.addBindValue(next);
        exec(query, what);
    }
    commitTransaction(what);
}

// Can be called again with a known key: station and key together are the primary key, so the pair
// is left alone. A new key adds a row and the old ones stay for registeredKeys() to return.
void ServerHistory::registerKey(const QString& station, const QByteArray& publicKey) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("INSERT INTO station_keys (station, public_key) VALUES (?, ?)"
                                 " ON CONFLICT DO NOTHING"));
    query.addBindValue(station);
    query.addBindValue(QString::fromLatin1(publicKey.toHex()));
    exec(query, QStringLiteral("refused the station's key"));
}

// Stores a batch in whole or not at all. Records must come in chain order, as outbox() lists them:
// the last one becomes the anchor, and a report needs its run on the server or earlier in the
// batch. For positions 5, 6 and 7 the anchor is 7, even when 5 was there already. The caller may
// mark the records sent only after this returns.
void ServerHistory::send(const QString& chainId, const QString& station,
                         const QList<OutboxRecord>& records) {
    if (records.isEmpty())
        return;
    beginTransaction();
    // Within this method run is the prepared insert and hides the member run(). Only a repeated
    // run_uuid is skipped; another run at a chain position already taken breaks the UNIQUE rule
    // and fails the whole batch.
    QSqlQuery run(db_);
    run.prepare(QStringLiteral(
        "INSERT INTO runs (run_uuid, chain_id, chain_seq, started, finished, station, reporter,"
        " unit, serial, test_file, test_file_sha256, program_version, identification,"
        " source_model, verdict, reason, exit_code, report_path, report_sha256, record_version,"
        " prev_hash, record_hash, signer, signature) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
        " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_uuid) DO NOTHING"));
    QSqlQuery report(db_);
    report.prepare(QStringLiteral(
        "INSERT INTO reports (chain_id, chain_seq, run_uuid, saved, path, sha256, record_version,"
        " prev_hash, record_hash, signer, signature) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (chain_id, chain_seq) DO NOTHING"));
    for (const OutboxRecord& record : records) {
        if (record.isRun) {
            const RunRecord& r = record.run;
            // The placeholders are positional, so these 24 values must keep the order of the
            // column list. After exec() binding starts again at the first one, which lets one
            // prepared statement serve every run.
            for (const QVariant& value :
                 QVariantList{r.start.uuid,
                              chainId,
                              QVariant::fromValue<qlonglong>(record.position),
                              historyTime(r.start.started),
                              historyTime(r.end.finished),
                              sqlText(r.start.station),
                              sqlText(r.start.reporter),
                              sqlText(r.start.unit),
                              sqlText(r.start.serial),
                              sqlText(r.start.testFile),
                              sqlText(r.start.testFileSha256),
                              sqlText(r.start.programVersion),
                              sqlText(r.start.identification),
                              sqlText(r.start.sourceModel),
                              sqlText(r.end.verdict),
                              sqlText(r.end.reason),
                              r.end.exitCode,
                              sqlText(r.end.reportPath),
                              sqlText(r.end.reportSha256),
                              record.version,
                              sqlText(record.previousHash),
                              record.hash,
                              orNull(record.signer),
                              orNull(record.signature)})
                run.addBindValue(value);
            exec(run, QStringLiteral("refused run %1").arg(r.id));
            // Zero rows inserted means the UUID was known; that run was committed together with
            // its rows, so they need no second sending.
            if (run.numRowsAffected() != 1 || record.rows.isEmpty())
                continue; // on the server already, or no rows
            sendRows(r.start.uuid, record.rows, r.id);
        } else {
            for (const QVariant& value :
                 QVariantList{chainId, QVariant::fromValue<qlonglong>(record.position),
                              record.runUuid, record.saved, sqlText(record.path),
                              sqlText(record.sha256), record.version, sqlText(record.previousHash),
                              record.hash, orNull(record.signer), orNull(record.signature)})
                report.addBindValue(value);
            exec(report, QStringLiteral("refused report %1").arg(record.localId));
        }
    }
    const OutboxRecord& last = records.back();
    QSqlQuery anchor(db_);
    anchor.prepare(QStringLiteral("INSERT INTO anchors (chain_id, chain_seq, head_hash, station,"
                                  " signer) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
    anchor.addBindValue(chainId);
    anchor.addBindValue(QVariant::fromValue<qlonglong>(last.position));
    anchor.addBindValue(last.hash);
    anchor.addBindValue(station);
    // anchors.signer is NOT NULL, unlike the signer of runs and reports, so orNull() cannot be
    // used here.
    anchor.addBindValue(sqlText(last.signer));
    exec(anchor, QStringLiteral("refused the chain's head"));
    commitTransaction(QStringLiteral("cannot commit"));
}

namespace {

// A PostgreSQL array literal of texts: every element quoted, its \ and "
// escaped.
QString textArray(const QStringList& values) {
    QStringList elements;
    for (QString value : values) {
        // The backslash goes first, or those added for the quotes would be doubled: a"b\c becomes
        // "a\"b\\c". The quoting also keeps commas, braces, an empty text and the word NULL as
        // plain text.
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('"'), QLatin1String("\\\""));
        elements << QLatin1Char('"') + value + QLatin1Char('"');
    }
    return QLatin1Char('{') + elements.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Numbers exact to the last digit; NULL for none.
QString numberArray(const QList<std::optional<double>>& values) {
    QStringList elements;
    // 17 significant digits bring a double back unchanged: 0.1 goes as 0.10000000000000001. The
    // unquoted NULL becomes an SQL NULL and holds the row's place in the array.
    for (const std::optional<double>& value : values)
        elements << (value ? QString::number(*value, 'g', 17) : QStringLiteral("NULL"));
    return QLatin1Char('{') + elements.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// A run's rows in one statement, a column an array: one round trip and a
// dozen values however many rows a run has.
void ServerHistory::sendRows(const QString& run, const QList<HistoryRow>& rows,
                             std::int64_t localId) {
    // unnest() pairs the arrays by position and fills short ones with NULL, so each row must add
    // one element to each of the eleven arrays.
    QStringList indexes;
    QStringList texts[7];
    QList<std::optional<double>> numbers[3];
    for (int index = 0; index < rows.size(); ++index) {
        // Numbers not given are read from the cells, so a result "5.02" is stored as the number
        // 5.02 as well and stepResults() can find it.
        const HistoryRow cells = rows[index].withCellNumbers();
        // Counts from 1 in list order; rowsOf() sorts by it to return the rows in the same order.
        indexes << QString::number(index + 1);
        const QString* columns[] = {&cells.step,   &cells.comment,    &cells.lowerLimit,
                                    &cells.result, &cells.upperLimit, &cells.mark,
                                    &cells.unit};
        for (int column = 0; column < 7; ++column)
            texts[column] << *columns[column];
        numbers[0] << cells.lowerValue;
        numbers[1] << cells.resultValue;
        numbers[2] << cells.upperValue;
    }
    QSqlQuery insert(db_);
    insert.prepare(QStringLiteral(
        "INSERT INTO result_rows (run_uuid, row_index, step, comment, lower_limit, result,"
        " upper_limit, mark, unit, lower_value, result_value, upper_value)"
        " SELECT ?::uuid, * FROM unnest(?::integer[], ?::text[], ?::text[], ?::text[], ?::text[],"
        " ?::text[], ?::text[], ?::text[], ?::double precision[], ?::double precision[],"
        " ?::double precision[]) ON CONFLICT DO NOTHING"));
    insert.addBindValue(run);
    insert.addBindValue(QLatin1Char('{') + indexes.join(QLatin1Char(',')) + QLatin1Char('}'));
    for (const QStringList& column : texts)
        insert.addBindValue(textArray(column));
    for (const QList<std::optional<double>>& column : numbers)
        insert.addBindValue(numberArray(column));
    exec(insert, QStringLiteral("refused the rows of run %1").arg(localId));
}

// Returns the head with the highest position the server holds for the chain, or nothing when it
// has none.
std::optional<ChainHead> ServerHistory::anchor(const QString& chainId) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT chain_seq, head_hash FROM anchors WHERE chain_id = ?"
                                 " ORDER BY chain_seq DESC LIMIT 1"));
    query.addBindValue(chainId);
    exec(query, QStringLiteral("cannot be read"));
    if (!query.next())
        return std::nullopt;
    return ChainHead{query.value(0).toLongLong(), query.value(1).toString()};
}

// Finds the newest head of each other chain whose anchors bear this key. DISTINCT ON keeps the
// first row per chain, and the descending position makes that the newest: anchors at 3 and 9 give
// 9.
QList<QPair<QString, ChainHead>> ServerHistory::otherChains(const QByteArray& key,
                                                            const QString& chainId) {
    QList<QPair<QString, ChainHead>> chains;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral(
        "SELECT DISTINCT ON (chain_id) chain_id::text, chain_seq, head_hash FROM anchors"
        " WHERE signer = ? AND chain_id <> ?::uuid ORDER BY chain_id, chain_seq DESC"));
    query.addBindValue(QString::fromLatin1(key.toHex()));
    query.addBindValue(chainId);
    exec(query, QStringLiteral("cannot be read"));
    while (query.next())
        chains << qMakePair(query.value(0).toString(),
                            ChainHead{query.value(1).toLongLong(), query.value(2).toString()});
    return chains;
}

QHash<QString, QList<QByteArray>> ServerHistory::registeredKeys() {
    QHash<QString, QList<QByteArray>> keys;
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT station, public_key FROM station_keys"));
    exec(query, QStringLiteral("cannot be read"));
    while (query.next())
        keys[query.value(0).toString()]
            << QByteArray::fromHex(query.value(1).toString().toLatin1());
    return keys;
}

// An empty ChainId counts the runs of all chains. Reports take chain positions too, so the count
// can be below the chain's newest position.
std::int64_t ServerHistory::runCount(const QString& chainId) {
    QSqlQuery query(db_);
    if (chainId.isEmpty()) {
        query.prepare(QStringLiteral("SELECT count(*) FROM runs"));
    } else {
        query.prepare(QStringLiteral("SELECT count(*) FROM runs WHERE chain_id = ?"));
        query.addBindValue(chainId);
    }
    exec(query, QStringLiteral("cannot be read"));
    return query.next() ? query.value(0).toLongLong() : 0;
}

QList<RunRecord> ServerHistory::listRuns(QSqlQuery& query) {
    exec(query, QStringLiteral("cannot be read"));
    QList<RunRecord> runs;
    while (query.next())
        runs << runFrom(query);
    return runs;
}

// Matches the whole serial number and has no limit, unlike findRuns(). The UUID breaks ties
// between equal start times, so the order is the same on each call.
QList<RunRecord> ServerHistory::runsOf(const QString& serial) {
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE serial = ?"
                                 " ORDER BY started DESC, run_uuid DESC")
                      .arg(listedColumns()));
    query.addBindValue(sqlText(serial));
    return listRuns(query);
}

QList<RunRecord> ServerHistory::findRuns(const RunFilter& filter) {
    const SqlConditions conditions =
        runConditions(filter, SqlDialect{QStringLiteral("serial ILIKE ? ESCAPE '\\'"),
                                         QStringLiteral("started >= ?::timestamptz"),
                                         QStringLiteral("started < ?::timestamptz")});
    QString sql = QStringLiteral("SELECT %1 FROM runs").arg(listedColumns()) + conditions.where() +
                  QStringLiteral(" ORDER BY started DESC, run_uuid DESC");
    // Zero or a negative limit lists everything. With a limit the newest runs are kept, because
    // the sort comes before it.
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(sql);
    conditions.bind(query);
    return listRuns(query);
}

QList<HistoryRow> ServerHistory::rowsOf(const RunRecord& run) {
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT step, comment, lower_limit, result, upper_limit, mark,"
                                 " unit, lower_value, result_value, upper_value FROM result_rows"
                                 " WHERE run_uuid = ?::uuid ORDER BY row_index"));
    // The UUID finds the run, since the local number is 0 for runs read from the server.
    query.addBindValue(run.start.uuid);
    exec(query, QStringLiteral("cannot be read"));
    return readRows(query);
}

// Gives runs, first runs, first runs passed and retests per station and day. If serial 42 of one
// unit fails on Monday and passes on Tuesday at the same station, Monday has 1 run, 1 first, 0
// passed and 0 retests; Tuesday has 1, 0, 0 and 1.
QList<YieldLine> ServerHistory::yieldLines(const YieldQuery& filter) {
    // The runs per station and day, and each unit's first run over the
    // whole history (DISTINCT ON walks the unit index in order), joined by
    // station and day: a retest after the first day counted stays a retest.
    const SqlConditions conditions = yieldConditions(filter, QStringLiteral("day >= ?::date"));
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    // The left join keeps days without a first run, whose missing counts coalesce() makes 0. The
    // conditions stand outside both parts, so a date filter hides days but does not change which
    // run counts as first. Days are UTC days.
    query.prepare(
        QStringLiteral(
            "WITH all_runs AS (SELECT station, (started AT TIME ZONE 'UTC')::date AS day,"
            " count(*) AS runs FROM runs GROUP BY 1, 2),"
            " firsts AS (SELECT station, day, count(*) AS first_runs,"
            " count(*) FILTER (WHERE verdict = 'PASSED') AS passed FROM"
            " (SELECT DISTINCT ON (unit, serial) station, (started AT TIME ZONE 'UTC')::date AS"
            " day, verdict FROM runs ORDER BY unit, serial, started, run_uuid) f GROUP BY 1, 2)"
            " SELECT station, to_char(day, 'YYYY-MM-DD'), runs, coalesce(first_runs, 0),"
            " coalesce(passed, 0), runs - coalesce(first_runs, 0)"
            " FROM all_runs LEFT JOIN firsts USING (station, day)") +
        conditions.where() + QStringLiteral(" ORDER BY day, station"));
    conditions.bind(query);
    exec(query, QStringLiteral("cannot be read"));
    return readYieldLines(query);
}

// Hands the numbers of one step to the tally row by row, without building a list. The trimmed name
// is compared with btrim(step), the expression that result_rows_by_step indexes.
void ServerHistory::stepResults(const CpkQuery& filter, CpkTally& tally) {
    QString sql =
        QStringLiteral("SELECT r.station, r.unit, rr.lower_value, rr.upper_value, rr.result_value"
                       " FROM result_rows rr JOIN runs r ON r.run_uuid = rr.run_uuid"
                       " WHERE btrim(rr.step) = ? AND rr.result_value IS NOT NULL");
    if (filter.since.isValid())
        sql += QStringLiteral(" AND r.started >= ?::timestamptz");
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(sql);
    query.addBindValue(filter.step.trimmed());
    // The same test as above decides whether the second placeholder exists, so text and values
    // stay in step. The day begins at midnight UTC, whatever time zone the PC is in.
    if (filter.since.isValid())
        query.addBindValue(filter.since.startOfDay(Qt::UTC).toString(Qt::ISODate));
    exec(query, QStringLiteral("cannot be read"));
    while (query.next())
        tally.add(query.value(0).toString(), query.value(1).toString(), numberFrom(query.value(2)),
                  numberFrom(query.value(3)), query.value(4).toDouble());
}
