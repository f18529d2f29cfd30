// The line's shared history on a PostgreSQL server (Qt's QPSQL driver):
// every station's closed runs with their rows, the later reports, the
// stations' public keys, and the heads of their chains.
//
// The program makes the tables on first use and brings them up to date by
// version, one station at a time (an advisory lock). A record is stored
// under its run's name (uuid) or its chain position, so sending it twice
// stores it once. The server checks nothing itself: the stations' chains
// and keys are what --verify-history holds the records against.
//
// Every failure raises HistoryError naming the server and the reason. One
// object is used by one thread.
#pragma once

#include "historystore.h"
#include "runhistory.h"
#include "serveraddress.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

#include <optional>

constexpr int SERVER_SCHEMA_VERSION = 1;

class ServerHistory : public HistoryStore {
public:
    explicit ServerHistory(const ServerAddress& address);
    ~ServerHistory() override;
    ServerHistory(const ServerHistory&) = delete;
    ServerHistory& operator=(const ServerHistory&) = delete;

    QString where() const override { return address_.text; }
    // False once the connection failed; a new object connects again.
    bool usable() const { return usable_; }

    // Writing (the history writer).
    void registerKey(const QString& station, const QByteArray& publicKey);
    // Records (in chain order) and the anchor of the last one, in one
    // transaction. Station is the sending station's name.
    void send(const QString& chainId, const QString& station, const QList<OutboxRecord>& records);

    // The newest anchor of a chain; none when the server has none.
    std::optional<ChainHead> anchor(const QString& chainId);
    // Chains other than ChainId that Key has anchored, with their newest head.
    QList<QPair<QString, ChainHead>> otherChains(const QByteArray& key, const QString& chainId);
    // The stations' registered public keys, by station name.
    QHash<QString, QList<QByteArray>> registeredKeys();
    // How many runs of a chain the server holds (the benchmark's and
    // tests' count).
    std::int64_t runCount(const QString& chainId = QString());

    // Reading.
    QList<RunRecord> runsOf(const QString& serial) override;
    QList<RunRecord> findRuns(const RunFilter& filter) override;
    QList<HistoryRow> rowsOf(const RunRecord& run) override;
    QList<YieldLine> yieldLines(const YieldQuery& query) override;
    void stepResults(const CpkQuery& query, CpkTally& tally) override;

    QSqlDatabase& database() { return db_; }

private:
    [[noreturn]] void fail(const QString& what, const QSqlQuery& query);
    void exec(QSqlQuery& query, const QString& what = QString());
    void run(const QString& sql, const QString& what);
    void beginTransaction();
    void commitTransaction(const QString& what);
    void upgradeSchema();
    QList<RunRecord> listRuns(QSqlQuery& query);
    void sendRows(const QString& run, const QList<HistoryRow>& rows, std::int64_t localId);

    ServerAddress address_;
    QString connection_;
    QSqlDatabase db_;
    bool usable_ = true;
    bool inTransaction_ = false;
};
