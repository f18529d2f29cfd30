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
// Columns joined for a SELECT, each after Table and "." when one is given.
QString columnText(const QStringList& columns, const QString& table = QString());

// Count values of Query from column First, each as its stored text.
void takeColumns(const QSqlQuery& query, int first, int count, QStringList& values);

// Where a record sits in its chain.
struct RecordPlace {
    int version = RECORD_SIGNED;
    QString chainId; // version 2
    std::int64_t position = 0;
    QString previousHash;
};
// The hash of a run record: its place, its columns, its rows.
QByteArray runRecordHash(const RecordPlace& place, const QStringList& run,
                         const QList<QStringList>& rows);
// The hash of a report saved after its run's end.
QByteArray reportRecordHash(const RecordPlace& place, const QStringList& report);
