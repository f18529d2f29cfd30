/*
 * Brings a local SQLite history up to the current tables and computes the hashes that link its
 * records into a chain. upgradeLocalSchema steps through the statement lists according to the
 * file's user_version. For hashing, SQLite itself turns a record's columns into one text through
 * hashInputSql, and runRecordHash or reportRecordHash joins that text to the record's place in the
 * chain. Two record formats live side by side, chosen by the version stored with a record. Column
 * lists, their order and the text format are part of the hash, so changing them would make records
 * already stored stop matching.
 */
#include "historyschema.h"

#include "recordhash.h"
#include "runhistory.h"
#include "runrecord.h"

#include <QSqlError>
#include <QVariant>

namespace {

// Pass the query that failed, since the message is taken from its lastError(). Being noreturn, it
// lets callers go on without a return of their own.
[[noreturn]] void fail(const QString& fileName, const QSqlQuery& query) {
    throw HistoryError(QStringLiteral("History \"%1\" cannot be brought up to date: %2")
                           .arg(fileName, query.lastError().text())
                           .toStdString());
}

// The SQLite driver takes one statement per exec(), which is why the versions are kept as lists of
// single statements.
void run(QSqlDatabase& db, const QString& fileName, const char* sql) {
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(sql)))
        fail(fileName, query);
}

// The first release's tables; every newer version starts from them.
const char* const VERSION_1[] = {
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

// A random version 4 uuid in SQL, for the runs made before runs had names.
#define NEW_UUID                                                                                   \
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' ||"                     \
    " substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + abs(random() % 4), 1) ||"  \
    " substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6)))"

// The order counts: columns come before the updates and indexes that use them, and uuids are
// filled in before the unique index is built. SQLite cannot add a UNIQUE column with ALTER TABLE,
// hence the separate index, and wants a default for an added NOT NULL column. The random parts are
// evaluated per row, so runs get differing names. Runs outside the chain keep a NULL
// record_version, and sent = 0 puts the older chained records into the outbox.
const char* const VERSION_2[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "INSERT INTO meta VALUES ('chain_id', " NEW_UUID ")",
    "ALTER TABLE runs ADD COLUMN uuid TEXT",
    "ALTER TABLE runs ADD COLUMN source_model TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE runs ADD COLUMN record_version INTEGER",
    "ALTER TABLE runs ADD COLUMN signer TEXT",
    "ALTER TABLE runs ADD COLUMN signature TEXT",
    "ALTER TABLE runs ADD COLUMN sent INTEGER NOT NULL DEFAULT 0",
    "UPDATE runs SET record_version = 1 WHERE chain_seq IS NOT NULL",
    "UPDATE runs SET uuid = " NEW_UUID,
    "CREATE UNIQUE INDEX runs_by_uuid ON runs(uuid)",
    // --verify of a report no run recorded answers from these alone.
    "CREATE INDEX runs_by_report_path ON runs(report_path)",
    // --yield from these two alone, in their order: a unit's closed runs by
    // start (its first attempt first), and the closed runs by station and day.
    "CREATE INDEX runs_attempts ON runs(unit, serial, started, station, verdict)"
    " WHERE finished IS NOT NULL",
    "CREATE INDEX runs_by_station_day ON runs(station, substr(started, 1, 10))"
    " WHERE finished IS NOT NULL",
    "CREATE INDEX runs_outbox ON runs(chain_seq) WHERE sent = 0 AND chain_seq IS NOT NULL",
    "ALTER TABLE result_rows ADD COLUMN unit TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE result_rows ADD COLUMN lower_value REAL",
    "ALTER TABLE result_rows ADD COLUMN result_value REAL",
    "ALTER TABLE result_rows ADD COLUMN upper_value REAL",
    "ALTER TABLE reports ADD COLUMN record_version INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE reports ADD COLUMN signer TEXT",
    "ALTER TABLE reports ADD COLUMN signature TEXT",
    "ALTER TABLE reports ADD COLUMN sent INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX reports_by_path ON reports(path)",
    "CREATE INDEX reports_outbox ON reports(chain_seq) WHERE sent = 0",
};

#undef NEW_UUID

// A cell without a number becomes a null of type double, which is stored as NULL and so stays
// distinct from a measured 0.
QVariant numberValue(const QString& cell) {
    const std::optional<double> number = cellNumber(cell);
    return number ? QVariant(*number) : QVariant(QMetaType(QMetaType::Double));
}

// The numbers of the rows recorded as text alone.
void fillRowNumbers(QSqlDatabase& db, const QString& fileName) {
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT run_id, row_index, lower_limit, result, upper_limit"
                                  " FROM result_rows")))
        fail(fileName, rows);
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("UPDATE result_rows SET lower_value = ?,"
                                       " result_value = ?, upper_value = ?"
                                       " WHERE run_id = ? AND row_index = ?")))
        fail(fileName, update);
    // The rows are updated while they are being read. The update changes no key column, so a row
    // keeps its place in the scan.
    while (rows.next()) {
        const QVariant lower = numberValue(rows.value(2).toString());
        const QVariant result = numberValue(rows.value(3).toString());
        const QVariant upper = numberValue(rows.value(4).toString());
        // The new columns are already NULL, so a row of pure text needs no write. Two numeric
        // limits around a text result are still written, with NULL in the middle.
        if (lower.isNull() && result.isNull() && upper.isNull())
            continue;
        // Values bind by position, so this order must match the statement: three numbers, then the
        // two key columns. exec() starts the count again for the next row.
        update.addBindValue(lower);
        update.addBindValue(result);
        update.addBindValue(upper);
        update.addBindValue(rows.value(0));
        update.addBindValue(rows.value(1));
        if (!update.exec())
            fail(fileName, update);
    }
}

// Version 1 identifies a run by its id, a number that means something only inside this file.
const QStringList RUN_COLUMNS_V1{
    "id",     "started",   "finished",         "station",         "reporter",       "unit",
    "serial", "test_file", "test_file_sha256", "program_version", "identification", "verdict",
    "reason", "exit_code", "report_path",      "report_sha256"};
// Version 2 names the run by uuid and covers the signer too. The columns signature and sent are in
// neither list, so storing a signature or marking a record as sent leaves its hash as it was.
const QStringList RUN_COLUMNS_V2{
    "uuid",    "started",   "finished",         "station",         "reporter",       "unit",
    "serial",  "test_file", "test_file_sha256", "program_version", "identification", "source_model",
    "verdict", "reason",    "exit_code",        "report_path",     "report_sha256",  "signer"};
// Rows of version 1 carry no row_index in the hash; their order alone tells them apart.
const QStringList ROW_COLUMNS_V1{"step", "comment", "lower_limit", "result", "upper_limit", "mark"};
const QStringList REPORT_COLUMNS_V1{"id", "run_id", "saved", "path", "sha256"};
// run_uuid is no column of reports. A query that uses this list has to supply it under that name,
// as storedReportHash does.
const QStringList REPORT_COLUMNS_V2{"run_uuid", "saved", "path", "sha256", "signer"};
const QStringList ROW_COLUMNS_V2{"row_index",   "step",         "comment",    "lower_limit",
                                 "result",      "upper_limit",  "mark",       "unit",
                                 "lower_value", "result_value", "upper_value"};

// The leading word keeps a run and a report from sharing a hash input, and the previous hash ties
// the record to the one before it. Version 2 adds the chain's id, so a record cannot be moved to
// the same position of another chain unnoticed.
void startRecord(RecordHash& hash, const RecordPlace& place, bool isRun) {
    if (place.version == RECORD_KEYLESS) {
        hash << (isRun ? QStringLiteral("run") : QStringLiteral("report")) << place.position
             << place.previousHash;
        return;
    }
    hash << (isRun ? QStringLiteral("run-v2") : QStringLiteral("report-v2")) << place.chainId
         << place.position << place.previousHash;
}

} // namespace

int localSchemaVersion(QSqlDatabase& db, const QString& fileName) {
    // SQLite reports 0 for a file that has never had this set, which is how a new history starts
    // at the first step of the upgrade.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        throw HistoryError(QStringLiteral("History \"%1\" cannot be read: %2")
                               .arg(fileName, query.lastError().text())
                               .toStdString());
    return query.value(0).toInt();
}

void upgradeLocalSchema(QSqlDatabase& db, const QString& fileName) {
    const int version = localSchemaVersion(db, fileName);
    if (version > LOCAL_SCHEMA_VERSION)
        throw HistoryError(QStringLiteral("History \"%1\" was written by a newer version of the "
                                          "program (file version %2, this program knows %3)")
                               .arg(fileName)
                               .arg(version)
                               .arg(LOCAL_SCHEMA_VERSION)
                               .toStdString());
    // A file at 0 runs both lists, one at 1 only the second. These statements tolerate tables that
    // already exist.
    if (version < 1)
        for (const char* statement : VERSION_1)
            run(db, fileName, statement);
    // These statements cannot be repeated: CREATE TABLE meta fails if the table is there. No
    // transaction is opened here, so the caller must hold one if a failed upgrade is to leave the
    // file unchanged.
    if (version < 2) {
        for (const char* statement : VERSION_2)
            run(db, fileName, statement);
        fillRowNumbers(db, fileName);
    }
    if (version < LOCAL_SCHEMA_VERSION) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(LOCAL_SCHEMA_VERSION)))
            fail(fileName, query);
    }
}

// The id is created by the upgrade to version 2, so call this after upgradeLocalSchema. A missing
// row throws as well, with no database error to quote.
QString localChainId(QSqlDatabase& db, const QString& fileName) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'chain_id'")) ||
        !query.next())
        throw HistoryError(QStringLiteral("History \"%1\" holds no chain name: %2")
                               .arg(fileName, query.lastError().text())
                               .toStdString());
    return query.value(0).toString();
}

const QStringList& runHashColumnList(int version) {
    return version == RECORD_KEYLESS ? RUN_COLUMNS_V1 : RUN_COLUMNS_V2;
}

const QStringList& rowHashColumnList(int version) {
    return version == RECORD_KEYLESS ? ROW_COLUMNS_V1 : ROW_COLUMNS_V2;
}

const QStringList& reportHashColumnList(int version) {
    return version == RECORD_KEYLESS ? REPORT_COLUMNS_V1 : REPORT_COLUMNS_V2;
}

QString hashInputSql(int version, const QStringList& columns, const QString& table) {
    const QString prefix = table.isEmpty() ? QString() : table + QLatin1Char('.');
    QStringList parts;
    // Version 1 writes each column as its length in bytes, a colon and the value: "R1" followed by
    // NULL gives "2:R10:". The length keeps "ab","c" apart from "a","bc", and the cast to BLOB
    // makes it count bytes, not characters. NULL and an empty text come out the same here.
    for (const QString& column : columns)
        parts << (version == RECORD_KEYLESS
                      ? QStringLiteral("length(CAST(COALESCE(%1, '') AS BLOB)) || ':' ||"
                                       " COALESCE(%1, '')")
                            .arg(prefix + column)
                      : prefix + column);
    if (version == RECORD_KEYLESS)
        return parts.join(QStringLiteral(" || "));
    // One printf() builds the whole input in one string.
    QStringList formats;
    // There must be one %Q per column. It quotes the value and doubles quotes inside it, so "R1"
    // followed by NULL gives 'R1',NULL. Unlike version 1, this tells NULL from an empty text.
    for (qsizetype n = 0; n < columns.size(); ++n)
        formats << QStringLiteral("%Q");
    return QStringLiteral("printf('%1', %2)")
        .arg(formats.join(QLatin1Char(',')), parts.join(QStringLiteral(", ")));
}

QString versionedHashInputSql(const QStringList& (*columns)(int), const QString& versionColumn,
                              const QString& table) {
    // SQLite picks the format row by row, so one query can read records of both versions. A NULL
    // version fails the comparison and takes the signed format. The table name is put before the
    // hashed columns but not before versionColumn, which must come qualified if it needs to be.
    return QStringLiteral("CASE WHEN %1 = %2 THEN %3 ELSE %4 END")
        .arg(versionColumn)
        .arg(RECORD_KEYLESS)
        .arg(hashInputSql(RECORD_KEYLESS, columns(RECORD_KEYLESS), table),
             hashInputSql(RECORD_SIGNED, columns(RECORD_SIGNED), table));
}

// Version 1 takes the columns as they come, each already with its length;
// version 2 takes the run's columns and each row's as one field each.
void addInput(RecordHash& hash, int version, const QString& input) {
    if (version == RECORD_KEYLESS)
        hash.append(input);
    else
        hash << input;
}

// Rows must come in row_index order. With two rows, version 1 hashes the place, the run, 2, row,
// row; version 2 hashes the place, the run, row, row, 2. A run without rows still adds its count
// of 0.
QByteArray runRecordHash(const RecordPlace& place, const QString& run, const QStringList& rows) {
    RecordHash hash;
    startRecord(hash, place, true);
    addInput(hash, place.version, run);
    // The first releases counted the rows before them, this version after.
    if (place.version == RECORD_KEYLESS)
        hash << static_cast<std::int64_t>(rows.size());
    for (const QString& row : rows)
        addInput(hash, place.version, row);
    if (place.version != RECORD_KEYLESS)
        hash << static_cast<std::int64_t>(rows.size());
    return hash.take();
}

QByteArray reportRecordHash(const RecordPlace& place, const QString& report) {
    RecordHash hash;
    startRecord(hash, place, false);
    addInput(hash, place.version, report);
    return hash.take();
}

// This hashes what the tables hold now, so comparing the result with the stored record_hash shows
// whether a run or its rows were changed.
QByteArray storedRunHash(QSqlDatabase& db, std::int64_t run, const RecordPlace& place) {
    QSqlQuery stored(db);
    stored.prepare(QStringLiteral("SELECT %1 FROM runs WHERE id = ?")
                       .arg(hashInputSql(place.version, runHashColumnList(place.version))));
    // std::int64_t is long on some platforms, and QVariant has no constructor for that, hence the
    // explicit qlonglong.
    stored.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!stored.exec() || !stored.next())
        throw HistoryError(QStringLiteral("Run %1 cannot be read: %2")
                               .arg(run)
                               .arg(stored.lastError().text())
                               .toStdString());
    const QString input = stored.value(0).toString();
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // SQL promises no order without ORDER BY, and another order would give another hash for the
    // same rows.
    rows.prepare(QStringLiteral("SELECT %1 FROM result_rows WHERE run_id = ? ORDER BY row_index")
                     .arg(hashInputSql(place.version, rowHashColumnList(place.version))));
    rows.addBindValue(QVariant::fromValue<qlonglong>(run));
    if (!rows.exec())
        throw HistoryError(QStringLiteral("The rows of run %1 cannot be read: %2")
                               .arg(run)
                               .arg(rows.lastError().text())
                               .toStdString());
    QStringList rowInputs;
    while (rows.next())
        rowInputs << rows.value(0).toString();
    return runRecordHash(place, input, rowInputs);
}

QByteArray storedReportHash(QSqlDatabase& db, std::int64_t report, const RecordPlace& place) {
    QSqlQuery stored(db);
    // The subquery provides run_uuid and leaves a single id column, which would otherwise be
    // ambiguous between the two tables. LEFT JOIN keeps a report whose run is gone: its run_uuid
    // is NULL, so a version 2 hash no longer matches, instead of the report seeming not to exist.
    stored.prepare(QStringLiteral("SELECT %1 FROM (SELECT reports.*, runs.uuid AS run_uuid"
                                  " FROM reports LEFT JOIN runs ON runs.id = reports.run_id)"
                                  " WHERE id = ?")
                       .arg(hashInputSql(place.version, reportHashColumnList(place.version))));
    stored.addBindValue(QVariant::fromValue<qlonglong>(report));
    if (!stored.exec() || !stored.next())
        throw HistoryError(QStringLiteral("Report %1 cannot be read: %2")
                               .arg(report)
                               .arg(stored.lastError().text())
                               .toStdString());
    return reportRecordHash(place, stored.value(0).toString());
}
