// The line's shared history on a real PostgreSQL server of the test's own:
// two stations at once, a server that goes away mid-run, records forged,
// removed, put in or the file replaced, the line figures, and a password
// that only PostgreSQL's password file holds.
#include "historyfixture.h"
#include "historywriter.h"
#include "postgresserver.h"
#include "serveraddress.h"
#include "serverhistory.h"

#include <QDir>
#include <QProcess>

namespace {

// Cells that an array, a statement or a CSV line could take apart.
const HistoryRow ODD_ROW =
    row(" 9", "quote \" back\\slash, {brace} NULL", "", "a;b", "", "Error!", "");

class LineServer : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error().toStdString();
        ASSERT_TRUE(server.createDatabase("line")) << server.error().toStdString();
        place.server = server.uri("line");
    }

    ServerHistory connect() {
        QString problem;
        const ServerAddress address = parseServerAddress(place.server, &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return ServerHistory(address);
    }
    std::int64_t count(const QString& sql) {
        ServerHistory line = connect();
        QSqlQuery query(line.database());
        EXPECT_TRUE(query.exec(sql) && query.next()) << query.lastError().text().toStdString();
        return query.value(0).toLongLong();
    }
    // Runs recorded through the writer, as the recorder hands them over.
    void recordRuns(HistoryWriter& writer, int first, int last, const QString& report = {},
                    const QByteArray& reportBytes = {}) {
        for (int number = first; number <= last; ++number) {
            const RunStart start =
                startOf(QString::number(number), "2026-12-15T10:00:00.000Z", "TEZ-1500");
            writer.beginRun(start);
            writer.appendRow(start.uuid, 1, ROW1);
            writer.appendRow(start.uuid, 2, ROW2);
            writer.appendRow(start.uuid, 3, ODD_ROW);
            writer.finishRun(start.uuid, endOf("2026-12-15T10:01:00.000Z", "PASSED",
                                               number == last ? report : QString(), reportBytes));
        }
    }

    PostgresServer server;
};

TEST_F(LineServer, TwoStationsWithTwoKeysWriteAtOnce) {
    constexpr int RUNS = 60;
    const QStringList names{"bench-A", "bench-B"};
    QList<HistoryPlace> places;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& name : names) {
        HistoryPlace station;
        station.file = dir.filePath(name + "/history.sqlite");
        station.keyFile = dir.filePath(name + "/station-key");
        station.server = place.server;
        places << station;
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(HISTORY_WRITER, {station.file, name, QString::number(RUNS), "10",
                                               station.server, station.keyFile});
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    }
    EXPECT_EQ(count("SELECT count(*) FROM runs"), 2 * RUNS);
    EXPECT_EQ(count("SELECT count(*) FROM result_rows"), 2 * RUNS * 10);
    {
        ServerHistory line = connect();
        const auto keys = line.registeredKeys();
        ASSERT_EQ(keys.value("bench-A").size(), 1);
        ASSERT_EQ(keys.value("bench-B").size(), 1);
        EXPECT_NE(keys.value("bench-A")[0], keys.value("bench-B")[0]);
        EXPECT_EQ(keys.value("bench-A")[0], stationPublicKey(places[0].keyFile));
    }
    for (const HistoryPlace& station : places) {
        EXPECT_EQ(verifyHistoryOf(station), HISTORY_OK) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("INTACT: %1 records").arg(RUNS)));
        EXPECT_TRUE(out.contains(
            QStringLiteral("Anchored: the history server's head of this chain, position %1")
                .arg(RUNS)))
            << out.toStdString();
    }
    // Where was a unit tested? Either station finds the other's runs.
    EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) {
                  return printHistory(places[0], "bench-B-7", o, e);
              }),
              HISTORY_OK);
    EXPECT_EQ(out.count('\n'), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(",bench-B,") && out.trimmed().endsWith(",sent")) << out.toStdString();
}

TEST_F(LineServer, AServerAwayMidRunLosesAndDoublesNothing) {
    HistoryWriter writer(place, "bench-1");
    writer.start();
    recordRuns(writer, 1, 3);
    ASSERT_TRUE(writer.flushToServer(60000)) << writer.serverProblem().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM runs"), 3);

    // Mid-run, the server goes.
    const RunStart start = startOf("4", "2026-12-15T11:00:00.000Z");
    writer.beginRun(start);
    writer.appendRow(start.uuid, 1, ROW1);
    ASSERT_TRUE(server.stop()) << server.error().toStdString();
    writer.appendRow(start.uuid, 2, ROW2);
    writer.finishRun(start.uuid, endOf("2026-12-15T11:01:00.000Z", "FAILED"));
    recordRuns(writer, 5, 6);
    EXPECT_FALSE(writer.flushToServer(60000));
    EXPECT_FALSE(writer.serverProblem().isEmpty());
    EXPECT_EQ(writer.pending(), 3);
    // Safe on disk all the same, and listed as waiting.
    EXPECT_EQ(
        command([&](QTextStream& o, QTextStream& e) { return printHistory(place, "4", o, e); }),
        HISTORY_OK);
    EXPECT_TRUE(out.trimmed().endsWith(",FAILED,,1,,,TEZ-1500-PS," + start.uuid + ",pending"))
        << out.toStdString();
    EXPECT_TRUE(err.contains("cannot be reached")) << err.toStdString();

    ASSERT_TRUE(server.start()) << server.error().toStdString();
    writer.sendNow();
    ASSERT_TRUE(writer.flushToServer(60000)) << writer.serverProblem().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM runs"), 6);
    EXPECT_EQ(count("SELECT count(*) FROM result_rows"), 3 * 5 + 2);
    // In chain order, none missing: positions 1 to 6.
    EXPECT_EQ(count("SELECT count(DISTINCT chain_seq) FROM runs WHERE chain_seq BETWEEN 1 AND 6"),
              6);
    EXPECT_EQ(count("SELECT max(chain_seq) FROM anchors"), 6);

    // Sent again (the local mark lost after the server had them): stored once.
    {
        RunHistory local(file);
        exec(local.database(), "UPDATE runs SET sent = 0");
    }
    writer.sendNow();
    ASSERT_TRUE(writer.flushToServer(60000)) << writer.serverProblem().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM runs"), 6);
    EXPECT_EQ(count("SELECT count(*) FROM result_rows"), 3 * 5 + 2);
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_OK) << out.toStdString() << err.toStdString();
    // The server's copy holds every cell as it was.
    ServerHistory line = connect();
    const QList<RunRecord> sent = line.runsOf("5");
    ASSERT_EQ(sent.size(), 1);
    const QList<HistoryRow> rows = line.rowsOf(sent[0]);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], ROW1);
    EXPECT_EQ(rows[0].resultValue, 230.1);
    EXPECT_EQ(rows[2], ODD_ROW);
    EXPECT_FALSE(rows[2].resultValue.has_value());
}

TEST_F(LineServer, ForgedRemovedInsertedRewrittenAndReplacedRecordsAreFound) {
    const QByteArray bytes = "Test-Report:\r\nReporter:;CI\r\n 1;x;1;2;3;\r\n";
    const QByteArray forged = "Test-Report:\r\nReporter:;Mallory\r\n 1;x;1;2;3;\r\n";
    const QString report = writeFile("3.rpt", bytes);
    const QString forgedReport = writeFile("forged.rpt", forged);
    const auto rechain = [&](RunHistory&) {
        // Someone holding the key makes the chain again with a changed
        // verdict, under the same chain name.
        QString chain;
        {
            RunHistory old(file, RunHistory::Access::ReadOnly);
            chain = old.chainId();
        }
        QDir(dir.filePath("data")).removeRecursively();
        {
            RunHistory again(file);
            exec(again.database(), QStringLiteral("UPDATE meta SET value = '%1'").arg(chain));
        }
        RunHistory again(file);
        for (int number = 1; number <= 3; ++number)
            record(again, startOf(QString::number(number), "2026-12-15T10:00:00.000Z"),
                   endOf("2026-12-15T10:01:00.000Z", number == 2 ? "FAILED" : "PASSED",
                         number == 3 ? report : QString(), bytes));
    };
    const struct {
        const char* name;
        std::function<void(RunHistory&)> attack;
        const char* found;
    } cases[] = {
        {"forged report hash",
         [&](RunHistory& h) {
             exec(h.database(), QStringLiteral("UPDATE runs SET report_sha256 = '%1' WHERE id = 3")
                                    .arg(sha256Hex(forged)));
         },
         "run 3 does not fit the chain"},
        {"newest run removed",
         [](RunHistory& h) {
             exec(h.database(), "DELETE FROM result_rows WHERE run_id = 3");
             exec(h.database(), "DELETE FROM runs WHERE id = 3");
         },
         "records were removed from its end"},
        {"run put in beside the chain",
         [](RunHistory& h) {
             exec(h.database(),
                  "INSERT INTO runs (uuid, started, finished, station, reporter, unit, serial,"
                  " test_file, test_file_sha256, program_version, identification, verdict,"
                  " reason, exit_code) VALUES ('x', '2026-12-15T14:00:00.000Z',"
                  " '2026-12-15T14:01:00.000Z', 'bench-1', 'M', 'TEZ-1500', '9', '', '', '3.06',"
                  " '', 'PASSED', '', 0)");
         },
         "run 4 does not fit the chain: it is closed (PASSED) but holds no place"},
        {"chain made again with the key", rechain, "the chain was written again"},
        {"file replaced",
         [&](RunHistory&) {
             QDir(dir.filePath("data")).removeRecursively();
             RunHistory fresh(file);
             record(fresh, startOf("1", "2026-12-15T10:00:00.000Z"),
                    endOf("2026-12-15T10:01:00.000Z", "PASSED"));
         },
         "the history was replaced"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("data")).removeRecursively();
        const QString database = QStringLiteral("case%1").arg(++round);
        ASSERT_TRUE(server.createDatabase(database));
        place.server = server.uri(database);
        {
            HistoryWriter writer(place, "bench-1");
            writer.start();
            recordRuns(writer, 1, 3, report, bytes);
            ASSERT_TRUE(writer.flushToServer(60000)) << writer.serverProblem().toStdString();
        }
        EXPECT_EQ(verifyHistoryOf(place), HISTORY_OK) << out.toStdString() << err.toStdString();
        EXPECT_EQ(verifyReportOf(place, report), HISTORY_OK) << out.toStdString();
        {
            RunHistory history(file);
            c.attack(history);
        }
        EXPECT_EQ(verifyHistoryOf(place), HISTORY_MISMATCH) << out.toStdString();
        EXPECT_TRUE(out.startsWith("BROKEN:") && out.contains(c.found)) << out.toStdString();
        // No report is vouched for out of a chain that does not check out.
        for (const QString& shown : {report, forgedReport})
            EXPECT_NE(verifyReportOf(place, shown), HISTORY_OK) << out.toStdString();
    }
}

TEST_F(LineServer, YieldAndCpkOfAKnownDataSetOnTheServerAndLocally) {
    {
        RunHistory history(file);
        recordLineDataSet(history);
    }
    {
        // A writer sends what waits in the file when it starts.
        HistoryWriter writer(place, "bench-A");
        writer.start();
        ASSERT_TRUE(writer.flushToServer(60000)) << writer.serverProblem().toStdString();
    }
    EXPECT_EQ(count("SELECT count(*) FROM runs"), 7);
    const auto yield = [&](const YieldQuery& query, bool localOnly) {
        EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) {
                      return printYield(place, query, localOnly, o, e);
                  }),
                  HISTORY_OK)
            << err.toStdString();
        return out;
    };
    const QString all = yieldCsvHeader() + "\n" +
                        "bench-A,2026-12-14,4,3,1,33.3,1,25.0\n"
                        "bench-B,2026-12-15,3,2,2,100.0,1,33.3\n";
    EXPECT_EQ(yield({}, false), all);
    EXPECT_EQ(yield({}, true), all);
    // A unit first tested before the day counted stays a retest.
    const QString since = yieldCsvHeader() + "\n" + "bench-B,2026-12-15,3,2,2,100.0,1,33.3\n";
    EXPECT_EQ(yield({QDate(2026, 12, 15), QString()}, false), since);
    EXPECT_EQ(yield({QDate(2026, 12, 15), QString()}, true), since);
    EXPECT_EQ(yield({QDate(), "bench-A"}, false),
              yieldCsvHeader() + "\nbench-A,2026-12-14,4,3,1,33.3,1,25.0\n");

    const auto cpk = [&](bool localOnly) {
        EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) {
                      return printCpk(place, {" 3 ", QDate()}, localOnly, o, e);
                  }),
                  HISTORY_OK)
            << err.toStdString();
        return out;
    };
    const QString figures = cpkCsvHeader() + "\n" +
                            "bench-A,TEZ-1500,225.000,235.000,3,230.0000,1.0000,1.67,\n"
                            "bench-B,TEZ-1500,225.000,235.000,3,232.0000,2.0000,0.50,"
                            "\"Cpk below 1.33\"\n";
    EXPECT_EQ(cpk(false), figures);
    EXPECT_EQ(cpk(true), figures);
}

TEST_F(LineServer, ThePasswordComesFromPostgresqlsOwnPasswordFile) {
    const QString passwordFile = server.addPasswordUser("station", "s3cret word");
    ASSERT_FALSE(passwordFile.isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.sql("postgres", "CREATE DATABASE owned OWNER station"))
        << server.error().toStdString();
    place.server = server.uri("owned", "station");
    QString problem;
    const ServerAddress address = parseServerAddress(place.server, &problem);
    ASSERT_TRUE(problem.isEmpty());
    qputenv("PGPASSFILE", QFile::encodeName(dir.filePath("no-such-file")));
    EXPECT_THROW(ServerHistory{address}, HistoryError);
    qputenv("PGPASSFILE", QFile::encodeName(passwordFile));
    EXPECT_NO_THROW(ServerHistory{address});
    HistoryWriter writer(place, "bench-1");
    writer.start();
    recordRuns(writer, 1, 2);
    EXPECT_TRUE(writer.flushToServer(60000)) << writer.serverProblem().toStdString();
}

} // namespace
