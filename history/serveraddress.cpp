/*
 * Reads the shared server's address from one URI and later puts it onto a QSqlDatabase.
 * parseServerAddress() splits the URI, lets its query part override host, port, user and database,
 * and answers an address it will not use with an error text and an empty address. apply() then
 * sets the fields and joins the remaining parameters, with defaults for some not given, into the
 * driver's option text; it has to run before the database is opened.
 */
#include "serveraddress.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

// The libpq parameters an address may set besides host, port, user and
// database. A password is not among them.
const QStringList KNOWN{"hostaddr",
                        "sslmode",
                        "sslrootcert",
                        "sslcert",
                        "sslkey",
                        "sslcrl",
                        "connect_timeout",
                        "application_name",
                        "service",
                        "passfile",
                        "target_session_attrs",
                        "keepalives",
                        "keepalives_idle",
                        "keepalives_interval",
                        "keepalives_count",
                        "tcp_user_timeout"};

// A libpq connection string value: quoted, with \ and ' escaped.
QString quoted(const QString& value) {
    // Backslashes go first, or those put before the quotes would be doubled: it's becomes 'it\'s'.
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

ServerAddress refused(QString* error, const QString& uri, const QString& why) {
    if (error)
        *error = QStringLiteral("[History] Server \"%1\" cannot be used: %2").arg(uri, why);
    return ServerAddress();
}

} // namespace

ServerAddress parseServerAddress(const QString& uri, QString* error) {
    if (error)
        error->clear();
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return refused(error, uri,
                       QStringLiteral("not a postgresql://USER@HOST:PORT/DATABASE address"));
    if (!url.password().isEmpty())
        return refused(error, uri,
                       QStringLiteral("it holds a password; the program keeps none: put the "
                                      "password into ~/.pgpass (or the file PGPASSFILE names) or "
                                      "use a service file"));
    ServerAddress address;
    address.text = uri;
    address.host = url.host(QUrl::FullyDecoded);
    address.port = url.port(-1);
    address.user = url.userName(QUrl::FullyDecoded);
    // For a URI ending in /tez the path is "/tez"; dropping its first character leaves the name,
    // and an empty path stays empty.
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    // The query part is read last and so wins: an address with :5432 before the path and
    // ?port=5433 after it gives port 5433.
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("host")) {
            address.host = value;
        } else if (name == QLatin1String("port")) {
            bool ok = false;
            address.port = value.toInt(&ok);
            // The whole text must be a number from 1 to 65535: abc, 0 and 70000 are all refused.
            if (!ok || address.port <= 0 || address.port > 65535)
                return refused(error, uri, QStringLiteral("the port is not a number"));
        } else if (name == QLatin1String("user")) {
            address.user = value;
        } else if (name == QLatin1String("dbname")) {
            address.database = value;
        } else if (name == QLatin1String("password")) {
            return refused(error, uri,
                           QStringLiteral("it holds a password; the program keeps none: put it "
                                          "into ~/.pgpass or a service file"));
        } else if (!KNOWN.contains(name)) {
            // An unlisted name is refused instead of being passed on or dropped, so a misspelt
            // sslmode is noticed.
            return refused(error, uri, QStringLiteral("unknown parameter \"%1\"").arg(name));
        } else if (value.contains(QLatin1Char(';'))) {
            // Qt's driver joins its options at ";".
            return refused(error, uri, QStringLiteral("parameter \"%1\" holds a \";\"").arg(name));
        } else {
            address.parameters << qMakePair(name, value);
        }
    }
    // A service file can name the database itself, so with a service parameter none is needed
    // here.
    if (address.database.isEmpty() &&
        !std::any_of(address.parameters.begin(), address.parameters.end(),
                     [](const auto& p) { return p.first == QLatin1String("service"); }))
        return refused(error, uri, QStringLiteral("it names no database"));
    return address;
}

void ServerAddress::apply(QSqlDatabase& db) const {
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setDatabaseName(database);
    // A copy, so the defaults go to this connection alone and the address keeps just what it was
    // given.
    QList<QPair<QString, QString>> options = parameters;
    const auto setDefault = [&options](const char* name, const char* value) {
        for (const auto& option : options)
            if (option.first == QLatin1String(name))
                return;
        options << qMakePair(QString::fromLatin1(name), QString::fromLatin1(value));
    };
    setDefault("connect_timeout", "5");
    setDefault("application_name", "tez-control");
    // With these three a silent connection is probed after 10 s and given up after 3 unanswered
    // probes 5 s apart, about 10 + 3 x 5 = 25 s.
    setDefault("keepalives_idle", "10");
    setDefault("keepalives_interval", "5");
    setDefault("keepalives_count", "3");
    QStringList text;
    for (const auto& [name, value] : options)
        text << name + QLatin1Char('=') + quoted(value);
    db.setConnectOptions(text.join(QLatin1Char(';')));
}
