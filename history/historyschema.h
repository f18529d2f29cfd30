// The local history file's tables, their versions, and how a record's
// hash is made: one place, so the writer that chains a record and the
// check that scans the chain read the same fields the same way.
//
// Version 1 (the first releases) chained records with a keyless SHA-256.
// Version 2 adds the run's name (uuid), the source's model, numbers and
// units beside the cells, the outbox mark of the shared server, and records
// hashed with the chain's name and signed with the station's key. Records
// made under version 1 keep their hashes and are checked as they were made.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <cstdint>

constexpr int LOCAL_SCHEMA_VERSION = 2;

// How a record's hash was made.
constexpr int RECORD_KEYLESS = 1;
constexpr int RECORD_SIGNED = 2;

// Creates the tables of a new file, or brings an older file's to
// LOCAL_SCHEMA_VERSION, inside the caller's write transaction. Raises
// HistoryError naming FileName.
void upgradeLocalSchema(QSqlDatabase& db, const QString& fileName);
// PRAGMA user_version of the file (0 for a new one).
int localSchemaVersion(QSqlDatabase& db, const QString& fileName);
// The chain's name, made with the file.
QString localChainId(QSqlDatabase& db, const QString& fileName);

// The run columns a record's hash covers, in order, by record version.
const QStringList& runHashColumnList(int version);
// The row columns, in order, by record version.
const QStringList& rowHashColumnList(int version);
// The report columns: version 1 hashes the report's id and run number,
// version 2 the run's name (run_uuid, a column of the reports query).
const QStringList& reportHashColumnList(int version);

// A SELECT expression that gives Columns as a record's hash takes them,
// built by SQLite, so the writer that chains a record and the scan that
// checks it read one value and read it alike. Version 1: each column's
// stored text as its UTF-8 length in bytes, ":" and the text, one after
// another (NULL as empty), as the first releases joined them. Version 2:
// each column's text in single quotes, its own doubled, NULL bare, joined
// by "," (printf()'s %Q), built in one string. Each column is named after Table and "." when given.
QString hashInputSql(int version, const QStringList& columns, const QString& table = QString());
// The same, by the record version in VersionColumn.
QString versionedHashInputSql(const QStringList& (*columns)(int), const QString& versionColumn,
                              const QString& table = QString());

// Where a record sits in its chain.
struct RecordPlace {
    int version = RECORD_SIGNED;
    QString chainId; // version 2
    std::int64_t position = 0;
    QString previousHash;
};
// The hash of a run record: its place, its columns' input, its rows' inputs.
QByteArray runRecordHash(const RecordPlace& place, const QString& run, const QStringList& rows);
// The hash of a report saved after its run's end.
QByteArray reportRecordHash(const RecordPlace& place, const QString& report);
// A stored record's hash made again from the file, as it stands now.
QByteArray storedRunHash(QSqlDatabase& db, std::int64_t run, const RecordPlace& place);
QByteArray storedReportHash(QSqlDatabase& db, std::int64_t report, const RecordPlace& place);
