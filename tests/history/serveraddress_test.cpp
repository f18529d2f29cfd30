// The history server's address as the station file gives it: what reaches
// the driver, and what is refused (a password above all).
#include "serveraddress.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace {

TEST(ServerAddress, ReadsTheFieldsAndRefusesWhatItCannotUse) {
    const struct {
        const char* uri;
        const char* host;
        int port;
        const char* user;
        const char* database;
        const char* refusal; // part of the reason; empty: usable
    } cases[] = {
        {"postgresql://station@db.line.example:5433/tez?sslmode=verify-full", "db.line.example",
         5433, "station", "tez", ""},
        {"postgresql://station@/tez?host=/run/postgresql", "/run/postgresql", -1, "station", "tez",
         ""},
        {"postgres:///tez?host=/tmp/s&port=5432&user=ci", "/tmp/s", 5432, "ci", "tez", ""},
        // A service file may name the database.
        {"postgresql://station@line/?service=line", "line", -1, "station", "", ""},
        {"postgresql://station:secret@line/tez", "", -1, "", "", "password"},
        {"postgresql://station@line/tez?password=secret", "", -1, "", "", "password"},
        {"mysql://station@line/tez", "", -1, "", "", "postgresql://"},
        {"postgresql://station@line/tez?options=-c%20x", "", -1, "", "", "unknown parameter"},
        {"postgresql://station@line/", "", -1, "", "", "no database"},
        {"postgresql://station@line/tez?application_name=a%3Bb", "", -1, "", "", "\";\""},
        {"postgresql://station@line/tez?port=none", "", -1, "", "", "port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        QString error;
        const ServerAddress address = parseServerAddress(c.uri, &error);
        if (*c.refusal) {
            EXPECT_TRUE(error.contains(c.refusal)) << error.toStdString();
            EXPECT_TRUE(address.text.isEmpty());
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.user, c.user);
        EXPECT_EQ(address.database, c.database);
    }
}

// The further parameters reach libpq quoted, with a time-out and keepalives
// of their own unless the address sets them.
TEST(ServerAddress, PassesParametersQuotedWithTimeOutsByDefault) {
    QString error;
    const ServerAddress address = parseServerAddress(
        "postgresql://station@line/tez?application_name=it's%20me&connect_timeout=2", &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "address");
    address.apply(db);
    const QString options = db.connectOptions();
    EXPECT_TRUE(options.contains("application_name='it\\'s me'")) << options.toStdString();
    EXPECT_TRUE(options.contains("connect_timeout='2'")) << options.toStdString();
    EXPECT_FALSE(options.contains("connect_timeout='5'")) << options.toStdString();
    EXPECT_TRUE(options.contains("keepalives_idle=")) << options.toStdString();
    EXPECT_EQ(db.hostName(), "line");
    EXPECT_EQ(db.password(), QString());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("address");
}

} // namespace
