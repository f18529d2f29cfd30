// The shared history server's address: [History] Server in the station
// file, a libpq connection URI such as
//   postgresql://station@db.line.example:5432/tez?sslmode=verify-full
//   postgresql://station@/tez?host=/run/postgresql   (a socket folder)
// The password is never part of it: libpq takes it from PostgreSQL's own
// password file (~/.pgpass, or the file PGPASSFILE names) or a service file
// (?service=NAME), so the program stores none.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QSqlDatabase;

struct ServerAddress {
    QString host; // a name, an address, or a socket folder (starts with "/")
    int port = -1;
    QString user;
    QString database;
    // Further libpq parameters from the query part, in order.
    QList<QPair<QString, QString>> parameters;

    // The URI as given, for messages (it holds no secret).
    QString text;

    // Sets Db's connection fields and options from the address, with a
    // connect time-out and TCP keepalives unless the address sets them, so
    // a server that went away is noticed within seconds.
    void apply(QSqlDatabase& db) const;
};

// Reads Uri; Error says why it cannot be used (a password in it, an unknown
// parameter, not a postgresql:// URI) and the address is then empty.
ServerAddress parseServerAddress(const QString& uri, QString* error);
