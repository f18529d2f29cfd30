// Run history figures, side by side in one run, against a PostgreSQL
// server of the bench's own (as the tests start theirs):
//   - --verify-history over 10^5 and then 10^6 signed records: the former
//     check (two statements prepared per record, hashes alone), the one
//     ordered scan (hashes and signatures), and the floor of a plain ordered
//     scan in Python (bench/verify_floor.py, hashes alone);
//   - --verify of a report no run recorded, --history SERIAL, and --yield
//     over the local file of 10^6 runs;
//   - --yield over 10^6 runs on the server;
//   - the caller's (GUI) thread's time per recorded row and per run, a
//     run's time from its close to the server, and the outbox's drain rate
//     after a 1 000-run outage.
//
//   history_bench [RUNS]     (RUNS: the large history, 1000000)
// TEZ_BENCH_KEEP=1 keeps the history's folder (named on stderr), to run
// tez-control --verify-history on it under a profiler.
#include "chaincheck.h"
#include "historycommands.h"
#include "historyrecorder.h"
#include "historyschema.h"
#include "historywriter.h"
#include "linefigures.h"
#include "postgresserver.h"
#include "recordhash.h"
#include "runhistory.h"
#include "serverhistory.h"
#include "stationkey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int ROWS_PER_RUN = 4;
// Both the number of threads and their stride in fill(): thread t signs entries t, t + 8, t + 16
// and so on.
constexpr int SIGN_THREADS = 8;

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count this is the upper of the two middle values: of 20 figures, index 10, the eleventh
// smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The list must not be empty, since the iterator is dereferenced unchecked.
double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// Being noreturn, it can end a failed branch without a return after it. A step that went wrong
// thus ends the program with status 1 instead of printing a figure for work that was not done.
[[noreturn]] void quit(const QString& why) {
    std::fprintf(stderr, "history_bench: %s\n", qPrintable(why));
    std::exit(1);
}

// Takes the size of the large history, not of the part filled so far, so serials agree between the
// two fills and the queries. With 1000000 runs, runs 1 and 500001 both give SN00000001, and run
// 500000 gives SN00000000. The max keeps the modulus from being 0 when runs is 0 or 1.
// serverYieldFigure() builds the same serials in SQL.
QString serialOf(std::int64_t run, std::int64_t runs) {
    // About two runs a unit: a first attempt and a retest.
    return QStringLiteral("SN%1").arg(run % std::max<std::int64_t>(1, runs / 2), 8, 10,
                                      QLatin1Char('0'));
}

// Closed, signed runs of ROWS_PER_RUN rows, positions From+1 to To, put in
// a chunk at a time: the runs and rows, then each run's hash from the
// input SQLite gives it (as finishRun() makes it) in order, since each holds
// the one before, the signatures on threads, and the chain columns; one
// transaction in all. What finishRun() leaves, without its statements per run.
void fill(RunHistory& history, const StationKey& key, std::int64_t from, std::int64_t to,
          std::int64_t runs) {
    QSqlDatabase& db = history.database();
    // IMMEDIATE takes SQLite's write lock here rather than at the first INSERT. The queries
    // further down run on the same connection, so they see the rows before the COMMIT.
    QSqlQuery(db).exec("BEGIN IMMEDIATE");
    QSqlQuery run(db);
    // The question marks are bound by position with addBindValue(), so the eleven values in the
    // loop must stay in the order of the marks here. The constants between them are the same for
    // every run.
    run.prepare("INSERT INTO runs (id, uuid, started, finished, station, reporter, unit, serial,"
                " test_file, test_file_sha256, program_version, identification, source_model,"
                " verdict, reason, exit_code, report_path, report_sha256, record_version, signer,"
                " sent) VALUES (?, ?, ?, ?, ?, 'Korvan', 'TEZ-1500', ?, '/tests/acceptance.tst',"
                " ?, '3.06', 'TEZ,TEZ-1500-PS,123,1.2', 'TEZ-1500-PS', ?, '', 0, ?, ?, 2, ?, 1)");
    QSqlQuery row(db);
    row.prepare("INSERT INTO result_rows (run_id, row_index, step, comment, lower_limit, result,"
                " upper_limit, mark, unit, lower_value, result_value, upper_value)"
                " VALUES (?, ?, ?, 'Output voltage', '225.500', ?, '235.500', '', 'V', 225.5, ?,"
                " 235.5)");
    QSqlQuery chain(db);
    chain.prepare("UPDATE runs SET chain_seq = ?, prev_hash = ?, record_hash = ?, signature = ?"
                  " WHERE id = ?");
    const QString signer = key.publicKeyHex();
    const QString testSha = sha256Hex("steps");
    const QDateTime base = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    RecordPlace place{RECORD_SIGNED, history.chainId(), 0, history.head().hash};
    // An empty history has no hash to follow. Qt binds a null QString as SQL NULL, so the first
    // run is given an empty text instead, and the column holds a value there as well.
    if (place.previousHash.isNull())
        place.previousHash = QStringLiteral("");
    // After exec() Qt starts binding at the first mark again, so a prepared query can be filled
    // anew for its next row without being reset.
    const auto must = [](QSqlQuery& query) {
        if (!query.exec())
            quit("fill: " + query.lastError().text());
    };
    // Bounds what is held in memory at once, the hashes and signatures of 20000 runs. Going from
    // 100000 to 1000000, the first chunk is 100001 to 120000; the last one is cut at To.
    constexpr std::int64_t CHUNK = 20000;
    for (std::int64_t first = from + 1; first <= to; first += CHUNK) {
        const std::int64_t last = std::min(to, first + CHUNK - 1);
        // The position in the chain serves as the run's id too, which lets the later steps pick
        // the chunk with a BETWEEN on ids and find an entry in made as seq - first.
        for (std::int64_t seq = first; seq <= last; ++seq) {
            // One run every 30 seconds, lasting 25, makes 2880 runs a day; a million of them reach
            // over 348 UTC dates, spread over ten stations.
            const QDateTime started = base.addSecs(seq * 30);
            const QString report = QStringLiteral("/reports/TEZ-1500-%1.rpt").arg(seq);
            for (const QVariant& value : QVariantList{
                     QVariant::fromValue<qlonglong>(seq), newRunUuid(), historyTime(started),
                     historyTime(started.addSecs(25)), QStringLiteral("bench-%1").arg(seq % 10),
                     serialOf(seq, runs), testSha, seq % 7 == 0 ? "FAILED" : "PASSED", report,
                     sha256Hex(report.toLatin1()), signer})
                run.addBindValue(value);
            must(run);
            for (int index = 1; index <= ROWS_PER_RUN; ++index) {
                // Stays between 230.0 and 233.9, inside the limits of 225.5 and 235.5. Run 1, row
                // 1 gives 8 % 40 = 8, so 230.8, stored both as the text 230.800 and as a number.
                // The verdict does not come from these values: every seventh run is FAILED.
                const double value = 230.0 + static_cast<double>((seq * 7 + index) % 40) / 10.0;
                for (const QVariant& cell : QVariantList{QVariant::fromValue<qlonglong>(seq), index,
                                                         QStringLiteral("%1").arg(index, 2),
                                                         QString::number(value, 'f', 3), value})
                    row.addBindValue(cell);
                must(row);
            }
        }
        struct Made {
            QByteArray hash;
            QByteArray signature;
            QString previous;
        };
        std::vector<Made> made(static_cast<std::size_t>(last - first + 1));
        QSqlQuery inputs(db);
        // Set before the query is executed, so that Qt need not keep the rows already passed.
        inputs.setForwardOnly(true);
        inputs.prepare(
            QStringLiteral("SELECT id, %1 FROM runs WHERE id BETWEEN ? AND ? ORDER BY id")
                .arg(hashInputSql(RECORD_SIGNED, runHashColumnList(RECORD_SIGNED))));
        inputs.addBindValue(QVariant::fromValue<qlonglong>(first));
        inputs.addBindValue(QVariant::fromValue<qlonglong>(last));
        must(inputs);
        QSqlQuery rowInputs(db);
        rowInputs.setForwardOnly(true);
        rowInputs.prepare(QStringLiteral("SELECT run_id, %1 FROM result_rows WHERE run_id BETWEEN"
                                         " ? AND ? ORDER BY run_id, row_index")
                              .arg(hashInputSql(RECORD_SIGNED, rowHashColumnList(RECORD_SIGNED))));
        rowInputs.addBindValue(QVariant::fromValue<qlonglong>(first));
        rowInputs.addBindValue(QVariant::fromValue<qlonglong>(last));
        must(rowInputs);
        // Runs and rows are merged in step, both sorted by run id, with one row read ahead. After
        // the four rows of run 1 the row at hand belongs to run 2; it ends the inner loop and is
        // kept for the next run. Without the two matching ORDER BY clauses, rows would be missed
        // or left out of their run's hash.
        bool haveRow = rowInputs.next();
        while (inputs.next()) {
            const std::int64_t seq = inputs.value(0).toLongLong();
            QStringList rows;
            while (haveRow && rowInputs.value(0).toLongLong() == seq) {
                rows << rowInputs.value(1).toString();
                haveRow = rowInputs.next();
            }
            // The place carries the chain from run to run, and on from one chunk to the next:
            // position and previous hash go into this run's hash, whose hex form then becomes the
            // previous hash of the next. This loop therefore cannot be split over threads as the
            // signing is.
            place.position = seq;
            Made& m = made[static_cast<std::size_t>(seq - first)];
            m.previous = place.previousHash;
            m.hash = runRecordHash(place, inputs.value(1).toString(), rows);
            place.previousHash = QString::fromLatin1(m.hash.toHex());
        }
        // The vector is not resized while the threads run, and each thread writes to entries no
        // other touches, so no lock is needed. They share one key, so key.sign() must remain
        // callable from several threads at once. The joins have to come before the signatures are
        // read below.
        std::vector<std::thread> signers;
        for (int t = 0; t < SIGN_THREADS; ++t)
            signers.emplace_back([&made, &key, t] {
                for (std::size_t n = static_cast<std::size_t>(t); n < made.size();
                     n += SIGN_THREADS)
                    made[n].signature = key.sign(made[n].hash);
            });
        for (std::thread& thread : signers)
            thread.join();
        // Bound in the order of the UPDATE's marks; seq comes twice, first as the chain position
        // and last as the id of the run to change.
        for (std::int64_t seq = first; seq <= last; ++seq) {
            const Made& m = made[static_cast<std::size_t>(seq - first)];
            for (const QVariant& value : QVariantList{
                     QVariant::fromValue<qlonglong>(seq), m.previous,
                     QString::fromLatin1(m.hash.toHex()), QString::fromLatin1(m.signature.toHex()),
                     QVariant::fromValue<qlonglong>(seq)})
                chain.addBindValue(value);
            must(chain);
        }
    }
    // Until here nothing is stored for good: if a statement fails, quit() ends the program with
    // the transaction open, and SQLite drops the whole fill.
    QSqlQuery(db).exec("COMMIT");
}

// The check as it was: for every record in order, two statements prepared
// and run to make its hash again (no signatures then).
std::int64_t formerCheck(RunHistory& history) {
    QSqlDatabase& db = history.database();
    QSqlQuery entries(db);
    entries.setForwardOnly(true);
    entries.exec("SELECT chain_seq, id, prev_hash, record_hash FROM runs"
                 " WHERE chain_seq IS NOT NULL ORDER BY chain_seq");
    const QString chain = history.chainId();
    std::int64_t fitting = 0;
    // Null at first, which Qt compares equal to the empty text that fill() stores as the first
    // run's previous hash.
    QString previous;
    while (entries.next()) {
        const QString previousHash = entries.value(2).toString();
        const QByteArray hash = storedRunHash(
            db, entries.value(1).toLongLong(),
            RecordPlace{RECORD_SIGNED, chain, entries.value(0).toLongLong(), previousHash});
        // Two conditions: the record names the hash stored with the one before it, and its own
        // contents still give the hash stored with it.
        if (previousHash != previous || QString::fromLatin1(hash.toHex()) != entries.value(3))
            break;
        previous = entries.value(3).toString();
        ++fitting;
    }
    return fitting;
}

// Reads the timer without stopping or restarting it, so each caller restarts it before the next
// measurement.
double seconds(QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Takes a command's output so that it can be checked without showing on the terminal. The strings
// must stay declared before the streams that point to them, since members are built in that order.
// A QTextStream on a string appends at once, so out and err can be read without a flush.
struct Silent {
    QString out;
    QString err;
    QTextStream outStream{&out};
    QTextStream errStream{&err};
};

// All three checks go over the same file, and each must report the expected number of records
// before its time counts. A check that stopped early would otherwise look fast.
void verifyFigures(RunHistory& history, const HistoryPlace& place, std::int64_t records) {
    QElapsedTimer timer;
    timer.start();
    const std::int64_t former = formerCheck(history);
    const double formerS = seconds(timer);
    if (former != records)
        quit(QStringLiteral("the former check fit %1 of %2").arg(former).arg(records));

    timer.restart();
    Silent silent;
    const int verdict = verifyHistory(place, silent.outStream, silent.errStream);
    const double scanS = seconds(timer);
    // The space after the number matters: without it, a search for 100000 would also match a
    // report of 1000000.
    if (verdict != HISTORY_OK || !silent.out.contains(QStringLiteral("INTACT: %1 ").arg(records)))
        quit("--verify-history: " + silent.out + silent.err);

    QProcess python;
    timer.restart();
    python.start("python3", {QStringLiteral(TEZ_SOURCE_DIR "/bench/verify_floor.py"), place.file});
    // -1 lifts Qt's default limit of 30 seconds. If python3 could not be started there is no
    // output, which the comparison below catches even with an exit code of 0. The time includes
    // the interpreter's start.
    python.waitForFinished(-1);
    const double floorS = seconds(timer);
    const QString floorOut = QString::fromLocal8Bit(python.readAllStandardOutput()).trimmed();
    if (python.exitCode() != 0 || floorOut != QStringLiteral("intact %1").arg(records))
        quit("verify_floor.py: " + floorOut +
             QString::fromLocal8Bit(python.readAllStandardError()));
    // The number of threads printed is worked out here, not reported by verifyHistory().
    // hardware_concurrency() may return 0 when it does not know, which the clamp turns into 1.
    std::printf("--verify-history over %lld records (%d rows each): before (statements per "
                "record, hashes alone) %.2f s; now (one ordered scan, hashes and signatures on %u "
                "threads) %.2f s; Python floor (ordered scan, hashes alone) %.2f s; now/floor "
                "%.2f, before/now %.1fx\n",
                static_cast<long long>(records), ROWS_PER_RUN, formerS,
                std::clamp(std::thread::hardware_concurrency(), 1u, 16u), scanS, floorS,
                scanS / floorS, formerS / scanS);
}

void queryFigures(const HistoryPlace& place, std::int64_t runs) {
    QElapsedTimer timer;
    std::vector<double> unrecorded;
    QTemporaryDir dir;
    const QString report = dir.filePath("nobody.rpt");
    {
        // The inner block closes the file, so its contents are written out before verifyReport()
        // reads it.
        QFile file(report);
        file.open(QIODevice::WriteOnly);
        file.write("Test-Report:\r\nReporter:;none\r\n");
    }
    for (int probe = 0; probe < 20; ++probe) {
        Silent silent;
        timer.restart();
        // The expected answer here is a mismatch; with any other the probe did not measure the
        // search for an unknown report.
        if (verifyReport(place, report, silent.outStream, silent.errStream) != HISTORY_MISMATCH)
            quit("--verify of an unrecorded report: " + silent.out + silent.err);
        unrecorded.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> bySerial;
    for (int probe = 0; probe < 50; ++probe) {
        Silent silent;
        timer.restart();
        // The stride of 7919 spreads the probes over the history instead of asking for neighbours:
        // probe 0 asks for run 1's serial, probe 1 for run 7920's. The modulus keeps the number
        // within 1 to runs.
        printHistory(place, serialOf((probe * 7919) % runs + 1, runs), silent.outStream,
                     silent.errStream);
        bySerial.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Checked after the time is taken. Fewer than two lines counts as nothing found, so a
        // quick empty answer does not pass as a good figure.
        if (silent.out.count('\n') < 2)
            quit("--history found nothing: " + silent.err);
    }
    timer.restart();
    Silent silent;
    printYield(place, YieldQuery{}, true, silent.outStream, silent.errStream);
    const double yieldS = seconds(timer);
    // One line of the --yield output is not counted as a station day, hence the 1 taken off.
    std::printf("over the local file of %lld runs: --verify of an unrecorded report median %.2f "
                "ms (from its indexes); --history SERIAL median %.2f ms, max %.2f ms (target 50 "
                "ms); --yield --local %.3f s, %lld station days (target 1 s)\n",
                static_cast<long long>(runs), median(unrecorded), median(bySerial),
                maximum(bySerial), yieldS, static_cast<long long>(silent.out.count('\n') - 1));
}

// A million runs made on the server itself, as many stations' runs.
void serverYieldFigure(PostgresServer& server, std::int64_t runs) {
    if (!server.createDatabase("yield"))
        quit(server.error());
    QString problem;
    ServerHistory line(parseServerAddress(server.uri("yield"), &problem));
    QElapsedTimer timer;
    timer.start();
    QSqlQuery fill(line.database());
    // One INSERT from generate_series() makes the runs inside the server, with the same times,
    // stations, serials and verdicts as fill(). The hashes stay empty, as only --yield is measured
    // on them. QString::arg() fills %1 and %2, so SQL's own modulo signs need the space after
    // them: written as %10, one would be taken for a place marker. ANALYZE then gives the planner
    // statistics on the new rows; its time is part of the fill's.
    if (!fill.exec(
            QStringLiteral(
                "INSERT INTO runs (run_uuid, chain_id, chain_seq, started, finished, station,"
                " reporter, unit, serial, test_file, test_file_sha256, program_version,"
                " identification, source_model, verdict, reason, exit_code, report_path,"
                " report_sha256, record_version, prev_hash, record_hash)"
                " SELECT gen_random_uuid(), '00000000-0000-4000-8000-000000000000', i,"
                " timestamptz '2026-01-01 00:00:00+00' + i * interval '30 seconds',"
                " timestamptz '2026-01-01 00:00:25+00' + i * interval '30 seconds',"
                " 'bench-' || (i % 10), 'Korvan', 'TEZ-1500', 'SN' || lpad((i % %1)::text, 8, '0'),"
                " '/tests/acceptance.tst', '', '3.06', '', 'TEZ-1500-PS',"
                " CASE WHEN i % 7 = 0 THEN 'FAILED' ELSE 'PASSED' END, '', 0, '', '', 2, '', ''"
                " FROM generate_series(1, %2) i")
                .arg(std::max<std::int64_t>(1, runs / 2))
                .arg(runs)) ||
        !QSqlQuery(line.database()).exec("ANALYZE runs"))
        quit("server fill: " + fill.lastError().text());
    const double fillS = seconds(timer);
    std::vector<double> times;
    qsizetype lines = 0;
    for (int probe = 0; probe < 5; ++probe) {
        timer.restart();
        lines = line.yieldLines(YieldQuery{}).size();
        times.push_back(seconds(timer));
    }
    std::printf("--yield over %lld runs on the server (filled in %.1f s): median %.3f s, max "
                "%.3f s over 5, %lld station days (target 1 s)\n",
                static_cast<long long>(runs), fillS, median(times), maximum(times),
                static_cast<long long>(lines));
}

QStringList cells(int row) {
    return {QString::number(row), "Output voltage", "225.000", "230.100", "235.000", ""};
}

void recordingFigures(PostgresServer& server) {
    if (!server.createDatabase("recording"))
        quit(server.error());
    QTemporaryDir dir;
    HistoryPlace place;
    place.file = dir.filePath("history.sqlite");
    place.keyFile = dir.filePath("station-key");
    place.server = server.uri("recording");
    QString problem;
    ServerHistory watch(parseServerAddress(place.server, &problem));
    QSqlQuery present(watch.database());
    present.prepare("SELECT count(*) FROM runs WHERE serial = ?");
    // A connection apart from the recorder's asks the server itself whether the run has arrived.
    // It takes exactly one run with that serial, so each repeat needs a serial of its own.
    const auto onServer = [&](const QString& serial) {
        present.addBindValue(serial);
        return present.exec() && present.next() && present.value(0).toInt() == 1;
    };

    std::vector<double> perRow;
    std::vector<double> perRun;
    std::vector<double> toServer;
    {
        // The recorder lives in a block of its own, so it is gone before the server is stopped and
        // the writer below opens the same file.
        HistoryRecorder recorder(place);
        QElapsedTimer timer;
        for (int repeat = 0; repeat < 21; ++repeat) {
            const QString serial = QStringLiteral("R%1").arg(repeat);
            timer.start();
            recorder.runStarted({"Korvan", "TEZ-1500", serial, "15.12.26"});
            double rows = 0;
            for (int index = 1; index <= 200; ++index) {
                // Times the call together with the making of its arguments. The sum is divided by
                // 200 rows and by 1000 for microseconds: 400000 ns in all gives 2.0 us a row. The
                // maximum printed is thus the slowest run's average, not the slowest single row.
                QElapsedTimer one;
                one.start();
                recorder.resultRowAdded(index, cells(index), {225.0, 230.1, 235.0, "V"});
                rows += static_cast<double>(one.nsecsElapsed());
            }
            recorder.reportSaved(dir.filePath("r.rpt"), QByteArray(200 * 60, 'x'));
            QElapsedTimer closing;
            closing.start();
            recorder.runEnded(0, QString());
            // Taken before the wait for the server, so it holds just the caller's own calls, from
            // runStarted() to runEnded().
            const double run = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            // Close to on the server, looked at every 0.2 ms.
            while (!onServer(serial))
                QThread::usleep(200);
            const double sent = static_cast<double>(closing.nsecsElapsed()) / 1e6;
            if (repeat == 0)
                continue; // the first opens the file and the server
            perRow.push_back(rows / 200.0 / 1000.0);
            perRun.push_back(run);
            toServer.push_back(sent);
        }
        // The writer below uses the same file and must find exactly 1000 runs pending, so none of
        // these 21 may be left over.
        recorder.flush();
    }
    std::printf("recording a 200-row run, the caller's (GUI) thread: median %.2f us a row "
                "(max %.2f), median %.3f ms the whole run (max %.3f; target < 20 ms, none of it "
                "I/O); a run's close to on the server: median %.1f ms, max %.1f ms over 20\n",
                median(perRow), maximum(perRow), median(perRun), maximum(perRun), median(toServer),
                maximum(toServer));

    // An outage of 1 000 runs: all safe in the file, then drained.
    present.finish();
    watch.database().close();
    if (!server.stop())
        quit(server.error());
    HistoryWriter writer(place, "bench-1");
    writer.start();
    for (int number = 0; number < 1000; ++number) {
        RunStart start;
        start.uuid = newRunUuid();
        start.started = QDateTime::currentDateTimeUtc();
        start.station = "bench-1";
        start.unit = "TEZ-1500";
        start.serial = QStringLiteral("O%1").arg(number);
        writer.beginRun(start);
        for (int index = 1; index <= 20; ++index)
            writer.appendRow(start.uuid, index,
                             HistoryRow{QString::number(index), "Output voltage", "225.000",
                                        "230.100", "235.000", "", "V", 225.0, 230.1, 235.0});
        RunEnd end;
        end.finished = QDateTime::currentDateTimeUtc();
        end.verdict = "PASSED";
        writer.finishRun(start.uuid, end);
    }
    // Here success would be the error: a flush that returns true means the runs got out although
    // the server was stopped. The count shows that each of the 1000 runs is waiting in the file.
    if (writer.flushToServer(120000) || writer.pending() != 1000)
        quit(QStringLiteral("the outage left %1 pending").arg(writer.pending()));
    if (!server.start())
        quit(server.error());
    // Started once the server is up again, so its start is not part of the drain rate.
    QElapsedTimer timer;
    timer.start();
    writer.sendNow();
    if (!writer.flushToServer(300000))
        quit("the outbox did not drain: " + writer.serverProblem());
    const double drainS = seconds(timer);
    std::printf("outbox drain after a 1000-run outage (20 rows a run): %.2f s, %.0f runs/s\n",
                drainS, 1000.0 / drainS);
}

} // namespace

int main(int argc, char** argv) {
    // The application object comes before the SQL connections and the QProcess, which rely on it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion("3.06");
    const std::int64_t runs = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    // Being set is enough, whatever the value: TEZ_BENCH_KEEP=0 keeps the folder too.
    if (qEnvironmentVariableIsSet("TEZ_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::fprintf(stderr, "kept: %s\n", qPrintable(dir.path()));
    }
    // Must come before the history's paths are asked for, so that the file and the key are made in
    // the temporary folder and not among the user's own data.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    HistoryPlace place = localHistoryPlace(historyFileName());
    const StationKey key = StationKey::loadOrCreate(place.keyFile);

    PostgresServer server;
    if (!server.running())
        quit("no PostgreSQL server: " + server.error());
    recordingFigures(server);
    serverYieldFigure(server, runs);

    QElapsedTimer timer;
    std::int64_t made = 0;
    // The second round adds to the first: with 1000000 runs it fills positions 100001 to 1000000
    // onto the same chain. With RUNS at 100000 or less both sizes are equal, and the second is
    // skipped.
    for (const std::int64_t size : {std::min<std::int64_t>(100000, runs), runs}) {
        if (size <= made)
            continue;
        timer.start();
        {
            // The inner block closes the writing connection before the file is opened again
            // read-only for the checks.
            RunHistory history(place.file);
            fill(history, key, made, size, runs);
        }
        std::printf("local history of %lld signed runs filled in %.1f s\n",
                    static_cast<long long>(size), seconds(timer));
        made = size;
        RunHistory history(place.file, RunHistory::Access::ReadOnly);
        verifyFigures(history, place, size);
    }
    // Runs last, when the file holds the full number of runs its serials are worked out from.
    queryFigures(place, runs);
    return 0;
}
