#include "historyschema.h"

#include "recordhash.h"
#include "runhistory.h"
#include "runrecord.h"

#include <QSqlError>
#include <QVariant>

namespace {

[[noreturn]] void fail(const QString& fileName, const QSqlQuery& query) {
    throw HistoryError(QStringLiteral("History \"%1\" cannot be brought up to date: %2")
                           .arg(fileName, query.lastError().text())
                           .toStdString());
}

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
    // First attempts of a unit for --yield, in the order they were made.
    "CREATE INDEX runs_by_part ON runs(unit, serial, started, id)",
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
    while (rows.next()) {
        const QVariant lower = numberValue(rows.value(2).toString());
        const QVariant result = numberValue(rows.value(3).toString());
        const QVariant upper = numberValue(rows.value(4).toString());
        if (lower.isNull() && result.isNull() && upper.isNull())
            continue;
        update.addBindValue(lower);
        update.addBindValue(result);
        update.addBindValue(upper);
        update.addBindValue(rows.value(0));
        update.addBindValue(rows.value(1));
        if (!update.exec())
            fail(fileName, update);
    }
}

const QStringList RUN_COLUMNS_V1{
    "id",     "started",   "finished",         "station",         "reporter",       "unit",
    "serial", "test_file", "test_file_sha256", "program_version", "identification", "verdict",
    "reason", "exit_code", "report_path",      "report_sha256"};
const QStringList RUN_COLUMNS_V2{
    "uuid",    "started",   "finished",         "station",         "reporter",       "unit",
    "serial",  "test_file", "test_file_sha256", "program_version", "identification", "source_model",
    "verdict", "reason",    "exit_code",        "report_path",     "report_sha256",  "signer"};
const QStringList ROW_COLUMNS_V1{"step", "comment", "lower_limit", "result", "upper_limit", "mark"};
const QStringList REPORT_COLUMNS_V1{"id", "run_id", "saved", "path", "sha256"};
const QStringList REPORT_COLUMNS_V2{"run_uuid", "saved", "path", "sha256", "signer"};
const QStringList ROW_COLUMNS_V2{"row_index",   "step",         "comment",    "lower_limit",
                                 "result",      "upper_limit",  "mark",       "unit",
                                 "lower_value", "result_value", "upper_value"};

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
    if (version < 1)
        for (const char* statement : VERSION_1)
            run(db, fileName, statement);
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

QString columnText(const QStringList& columns, const QString& table) {
    if (table.isEmpty())
        return columns.join(QStringLiteral(", "));
    QStringList named;
    for (const QString& column : columns)
        named << table + QLatin1Char('.') + column;
    return named.join(QStringLiteral(", "));
}

void takeColumns(const QSqlQuery& query, int first, int count, QStringList& values) {
    values.resize(count);
    for (int column = 0; column < count; ++column)
        values[column] = query.value(first + column).toString();
}

QByteArray runRecordHash(const RecordPlace& place, const QStringList& run,
                         const QList<QStringList>& rows) {
    RecordHash hash;
    startRecord(hash, place, true);
    for (const QString& value : run)
        hash << value;
    // The first releases counted the rows before them; now they are
    // counted after, so a scan can hash them as they come.
    if (place.version == RECORD_KEYLESS)
        hash << static_cast<std::int64_t>(rows.size());
    for (const QStringList& row : rows)
        for (const QString& value : row)
            hash << value;
    if (place.version != RECORD_KEYLESS)
        hash << static_cast<std::int64_t>(rows.size());
    return hash.take();
}

QByteArray reportRecordHash(const RecordPlace& place, const QStringList& report) {
    RecordHash hash;
    startRecord(hash, place, false);
    for (const QString& value : report)
        hash << value;
    return hash.take();
}
