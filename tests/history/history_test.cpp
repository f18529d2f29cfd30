// The station's own history: what a recorded run keeps, the queries, the
// report check, the chain and its signatures, an older file brought up to
// date, and two programs writing at once.
#include "chaincheck.h"
#include "historyfixture.h"
#include "historyrecorder.h"
#include "historyschema.h"
#include "historywriter.h"
#include "recordhash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

using History = HistoryTest;

// The writer's handle is closed before the checks, so what they read comes from the file. Two
// sources of numbers are covered: row() leaves the three numbers empty and the history takes them
// from the cell text, while the fourth row brings its own.
TEST_F(History, ARecordedRunKeepsEveryFieldAndItsNumbers) {
    const QString report = writeFile("u.rpt", "report bytes");
    const RunStart start = startOf("42", "2026-12-15T10:00:00.250Z");
    {
        RunHistory history(file);
        record(history, start, endOf("2026-12-15T10:05:00.000Z", "FAILED", report, "report bytes"),
               {ROW1, ROW2, row(" 3", "Meter", "1.000", "no answer", "2.000", "Error!", ""),
                // The evaluated number counts, not the cell's rounding.
                HistoryRow{" 4", "Low current", "0.010", "0.013", "0.020", "", "A", 0.01, 0.0125,
                           0.02}});
    }
    RunHistory history(file, RunHistory::Access::ReadOnly);
    const QList<RunRecord> runs = history.runsOf("42");
    ASSERT_EQ(runs.size(), 1);
    const RunRecord& run = runs[0];
    EXPECT_EQ(run.start.uuid, start.uuid);
    EXPECT_EQ(run.start.started, start.started);
    EXPECT_EQ(run.start.station, "bench-1");
    EXPECT_EQ(run.start.reporter, "Korvan");
    EXPECT_EQ(run.start.unit, "TEZ-1500");
    EXPECT_EQ(run.start.testFile, "/tests/acceptance.tst");
    EXPECT_EQ(run.start.testFileSha256, sha256Hex("steps"));
    EXPECT_EQ(run.start.programVersion, "3.06");
    EXPECT_EQ(run.start.identification, "TEZ,TEZ-1500-PS,123,1.2");
    EXPECT_EQ(run.start.sourceModel, "TEZ-1500-PS");
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.end.finished, utc("2026-12-15T10:05:00.000Z"));
    EXPECT_EQ(run.end.verdict, "FAILED");
    // endOf() derives the exit code from the verdict: PASSED gives 0, FAILED gives 1 and any other
    // verdict 2.
    EXPECT_EQ(run.end.exitCode, 1);
    EXPECT_EQ(run.end.reportPath, report);
    EXPECT_EQ(run.end.reportSha256, sha256Hex("report bytes"));
    // No server: nothing waits to be sent.
    EXPECT_EQ(run.server, ServerState::Local);
    const QList<HistoryRow> rows = history.rows(run.id);
    ASSERT_EQ(rows.size(), 4);
    // ROW1 itself holds no numbers, while the row read back has 230.1 as its result. The two can
    // compare equal only if the comparison leaves the numbers out, so the numbers need the checks
    // of their own below.
    EXPECT_EQ(rows[0], ROW1);
    EXPECT_EQ(rows[1].unit, "A");
    EXPECT_EQ(rows[0].resultValue, 230.1);
    EXPECT_EQ(rows[0].lowerValue, 225.0);
    // "no answer" is no number, not 0.
    EXPECT_FALSE(rows[2].resultValue.has_value());
    // An unusable result does not cost the row its limits: "2.000" still becomes 2.0.
    EXPECT_EQ(rows[2].upperValue, 2.0);
    // Had the number been taken from the cell, it would be 0.013.
    EXPECT_EQ(rows[3].resultValue, 0.0125);
}

// Ids follow the order of recording, and the expected lists below depend on that: 1, 3 and 4 are
// the runs of 0000000042, 2 is the TEZ-6000 run, and 5 has the serial number 4_2%. A run added in
// between would shift them.
TEST_F(History, QueriesFindRunsByPartOfTheSerialNumberAndPrintCsv) {
    {
        RunHistory history(file);
        record(history, startOf("0000000042", "2026-12-14T09:00:00.000Z"),
               endOf("2026-12-14T09:01:00.000Z", "PASSED"));
        record(history, startOf("7", "2026-12-14T10:00:00.000Z", "TEZ-6000"),
               endOf("2026-12-14T10:01:00.000Z", "PASSED"));
        record(history, startOf("0000000042", "2026-12-15T09:00:00.000Z"),
               endOf("2026-12-15T09:01:00.000Z", "ABORTED"));
        // Still going (or its program died): listed without an end.
        history.beginRun(startOf("0000000042", "2026-12-16T09:00:00.000Z", "U, \"quoted\""));
        record(history, startOf("4_2%", "2026-12-16T10:00:00.000Z"),
               endOf("2026-12-16T10:01:00.000Z", "PASSED"));
    }
    EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) {
                  return printHistory(place, "0000000042", o, e);
              }),
              HISTORY_OK);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // The header and the three runs of this serial number, newest first: ids 4, 3 and 1. The
    // ASSERT stops the test here, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_EQ(lines[0], historyCsvHeader());
    for (const char* column : {"started", "finished", "station", "reporter", "unit", "serial",
                               "test_file", "verdict", "report", "source_model", "server"})
        EXPECT_TRUE(lines[0].split(',').contains(column)) << column;
    // The empty field after the start time is the missing end. The unit holds a comma and quotes,
    // so the CSV puts it in quotes and doubles the inner ones: U, "quoted" becomes "U,
    // ""quoted""".
    EXPECT_TRUE(lines[1].startsWith("4,2026-12-16T09:00:00.000Z,,bench-1,Korvan,"
                                    "\"U, \"\"quoted\"\"\",0000000042,"))
        << lines[1].toStdString();
    // An open run has no stored verdict, so the output says OPEN and leaves the reason and the
    // exit code after it empty. The aborted run in the next check has both filled in.
    EXPECT_TRUE(lines[1].contains(",OPEN,,,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",ABORTED,\"time limit of 1 s reached\",2,"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("1,2026-12-14T09:00:00.000Z,2026-12-14T09:01:00.000Z,"));
    EXPECT_TRUE(lines[3].endsWith(",local")) << lines[3].toStdString();

    // None recorded (an empty serial number is one more value), or no
    // history at all: the header alone, exit 0, and no file made.
    for (const QString& history : {file, dir.filePath("none/history.sqlite")})
        for (const QString& serial : {QStringLiteral("nobody"), QString()}) {
            EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) {
                          return printHistory(localHistoryPlace(history), serial, o, e);
                      }),
                      HISTORY_OK);
            EXPECT_EQ(out, historyCsvHeader() + "\n");
        }
    EXPECT_FALSE(QFile::exists(dir.filePath("none/history.sqlite")));

    // In a RunFilter an empty serial number or unit sets no condition, unlike the empty serial
    // number given to printHistory above, which matches nothing here.
    RunHistory history(file, RunHistory::Access::ReadOnly);
    const struct {
        // The filter's values are the serial number, the unit, the two ends of the time range and
        // the limit. In the range case, run 1 started at 09:00, before the lower end of 09:30, and
        // run 4 started after the upper end, which leaves 3 and 2. With a limit of 2 the newest
        // runs are the ones kept: 5 and 4.
        RunFilter filter;
        QList<std::int64_t> ids;
    } cases[] = {
        {{"", "", {}, {}, 1000}, {5, 4, 3, 2, 1}},
        {{"", "TEZ-6000", {}, {}, 1000}, {2}},
        // Part of the number finds it; the unit narrows it.
        {{"42", "TEZ-1500", {}, {}, 1000}, {3, 1}},
        {{"0042", "", {}, {}, 1000}, {4, 3, 1}},
        // % and _ are characters of the number, not wildcards.
        {{"_2%", "", {}, {}, 1000}, {5}},
        {{"2%", "", {}, {}, 1000}, {5}},
        {{"", "", utc("2026-12-14T09:30:00.000Z"), utc("2026-12-16T00:00:00.000Z"), 1000}, {3, 2}},
        {{"", "", {}, {}, 2}, {5, 4}},
        // A filter text is a value, never part of the statement.
        {{"42' OR '1'='1", "", {}, {}, 1000}, {}},
    };
    // The lists are compared with their order, so each case also checks that the newest run comes
    // first.
    for (const auto& c : cases) {
        QList<std::int64_t> ids;
        for (const RunRecord& run : history.findRuns(c.filter))
            ids << run.id;
        EXPECT_EQ(ids, c.ids) << c.filter.serial.toStdString() << " "
                              << c.filter.unit.toStdString();
    }
}

// The possible answers are tried in turn on one history: recorded bytes, changed bytes under a
// recorded path, bytes and path both unknown, a file that cannot be read, and a record that was
// itself altered.
TEST_F(History, VerifyNamesTheRunOfAnUntouchedReportInAChainThatChecksOut) {
    const QByteArray bytes = "Test-Report:\r\nReporter:;CI\r\n 1;x;1;2;3;\r\n";
    const QString report = writeFile("unit-42.rpt", bytes);
    const QString later = writeFile("later.rpt", bytes + "more\r\n");
    std::int64_t run = 0;
    {
        RunHistory history(file);
        run = record(history, startOf("42", "2026-12-15T10:00:00.000Z"),
                     endOf("2026-12-15T10:01:00.000Z", "PASSED", report, bytes));
        // A report saved after the run was closed gets a record of its own that points to the run,
        // since the closed run's record can no longer change without breaking the chain.
        history.addReport(run, later, sha256Hex(bytes + "more\r\n"),
                          utc("2026-12-15T10:02:00.000Z"));
    }
    EXPECT_EQ(verifyReportOf(place, report), HISTORY_OK) << err.toStdString();
    EXPECT_TRUE(out.startsWith("VERIFIED:") && out.contains("run 1 (serial 42"))
        << out.toStdString();
    // A copy elsewhere has the recorded bytes all the same.
    EXPECT_EQ(verifyReportOf(place, writeFile("copy.rpt", bytes)), HISTORY_OK);
    EXPECT_EQ(verifyReportOf(place, later), HISTORY_OK) << out.toStdString();

    QByteArray changed = bytes;
    // Swaps one byte for a different one whatever stood there. The first two lines take 14 bytes
    // each, so byte 30 is the semicolon after " 1", and it becomes '2'. The length stays the same,
    // so only the content can give the change away.
    changed[30] = changed[30] == '2' ? '3' : '2';
    writeFile("unit-42.rpt", changed);
    // The bytes match no record, but the path does, so the answer can still name the run. The same
    // bytes under an unknown path, just below, can only be called not recorded.
    EXPECT_EQ(verifyReportOf(place, report), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("CHANGED:") && out.contains("run 1")) << out.toStdString();
    EXPECT_EQ(verifyReportOf(place, writeFile("other.rpt", changed)), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("NOT RECORDED:")) << out.toStdString();
    // A report that cannot be read is an error, not a mismatch: nothing was compared, and the
    // message goes to err instead of out.
    EXPECT_EQ(verifyReportOf(place, dir.filePath("missing.rpt")), HISTORY_ERROR);
    EXPECT_FALSE(err.isEmpty());

    // The record's hash forged to a report's: the chain gives it away.
    const QByteArray forged = "Test-Report:\r\nReporter:;Mallory\r\n 1;x;1;2;3;\r\n";
    {
        RunHistory history(file);
        // The statement needs no WHERE, as the history holds a single run. The forged hash now
        // matches the forged report, so looking up the hash alone would succeed; the run's record
        // hash was made over the old value and no longer fits.
        exec(history.database(),
             QStringLiteral("UPDATE runs SET report_sha256 = '%1'").arg(sha256Hex(forged)));
    }
    EXPECT_EQ(verifyReportOf(place, writeFile("forged.rpt", forged)), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("BROKEN:") && out.contains("run 1 does not fit"))
        << out.toStdString();
}

// A FIFO in place of a report would block a reader that opens it.
TEST_F(History, VerifyRefusesAFifoWithoutWaitingOnIt) {
    const QString fifo = dir.filePath("pipe.rpt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(verifyReportOf(place, fifo), HISTORY_ERROR);
    // The message shows that the path was turned down for its file type and not for some other
    // failure to open it.
    EXPECT_TRUE(err.contains("not a regular file")) << err.toStdString();
}

// A report carries the chain's head it saw; a history cut back or written
// again behind it no longer holds that head.
TEST_F(History, AReportsChainHeadMustStillBeInTheHistory) {
    ChainHead seen;
    std::int64_t run = 0;
    {
        RunHistory history(file);
        record(history, startOf("41", "2026-12-15T09:00:00.000Z"),
               endOf("2026-12-15T09:01:00.000Z", "PASSED"));
        // Run 41 is closed, so the head is at position 1. Beginning run 42 afterwards does not
        // move it, because a run joins the chain when it is finished. The report of a run can
        // therefore carry the head as it stood before that run's own record.
        seen = history.head();
        run = history.beginRun(startOf("42", "2026-12-15T10:00:00.000Z"));
    }
    const QByteArray bytes =
        "Test-Report:\r\nReporter:;CI\r\nUnit:;U\r\nSerial #:;42\r\nDate:;D\r\n" +
        QByteArray(REPORT_CHAIN_HEAD) + seen.text().toLatin1() + "\r\nStep;Comment\r\n";
    // Makes sure the head is found in the report text as built here. If it were not, the later
    // checks would have no head to compare.
    ASSERT_EQ(chainHeadInReport(bytes), seen);
    const QString report = writeFile("42.rpt", bytes);
    {
        RunHistory history(file);
        // The run is finished after the report's bytes are complete, because its record takes in
        // their hash, head line included.
        history.finishRun(run, endOf("2026-12-15T10:01:00.000Z", "PASSED", report, bytes));
    }
    EXPECT_EQ(verifyReportOf(place, report), HISTORY_OK) << out.toStdString();
    // The history made again by someone holding the key: a chain that fits
    // and holds the report, but not the one the report saw.
    QDir(dir.filePath("data")).removeRecursively();
    {
        RunHistory history(file);
        // The verdict differs from the first time, and startOf() makes a new uuid too, so the
        // record at position 1 gets another hash than the one the report names.
        record(history, startOf("41", "2026-12-15T09:00:00.000Z"),
               endOf("2026-12-15T09:01:00.000Z", "FAILED"));
        record(history, startOf("42", "2026-12-15T10:00:00.000Z"),
               endOf("2026-12-15T10:01:00.000Z", "PASSED", report, bytes));
    }
    // Taken by itself the new history is in order. Only the head kept outside it, in the report,
    // shows that it is not the same one, which is why the next check must fail where this one
    // passes.
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_OK) << out.toStdString();
    EXPECT_EQ(verifyReportOf(place, report), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("BROKEN:") && out.contains("names the chain's head"))
        << out.toStdString();
}

// The chain built for each case is run 1, run 2, the added report of run 2, then run 3; run 4
// stays open and outside it. This order explains the names expected: with run 2 deleted, the next
// record left is its report, so that is the first one that does not fit.
TEST_F(History, TheChainNamesTheFirstRecordThatDoesNotFit) {
    const struct {
        const char* change;
        const char* firstBad;
    } cases[] = {
        {"UPDATE runs SET verdict = 'PASSED' WHERE id = 2", "run 2"},
        {"UPDATE result_rows SET result = '230.000' WHERE run_id = 1 AND row_index = 2", "run 1"},
        // The number behind a cell counts too (a Cpk reads it).
        {"UPDATE result_rows SET result_value = 230 WHERE run_id = 1 AND row_index = 1", "run 1"},
        {"DELETE FROM result_rows WHERE run_id = 3", "run 3"},
        {"DELETE FROM runs WHERE id = 2", "report 1 of run 2"},
        {"UPDATE reports SET sha256 = 'ab' WHERE id = 1", "report 1 of run 2"},
        // Its own hash made to fit again: the next record no longer does.
        {"UPDATE runs SET serial = '43', record_hash = 'x' WHERE id = 1", "run 1"},
        {"UPDATE runs SET record_hash = (SELECT record_hash FROM runs WHERE id = 3) WHERE id = 1",
         "run 1"},
        // A closed run put in beside the chain.
        {"INSERT INTO runs (uuid, started, finished, station, reporter, unit, serial, test_file,"
         " test_file_sha256, program_version, identification, verdict, reason, exit_code)"
         " VALUES ('x', '2026-12-15T14:00:00.000Z', '2026-12-15T14:01:00.000Z', 'bench-1', 'M',"
         " 'TEZ-1500', '46', '', '', '3.06', '', 'PASSED', '', 0)",
         "run 5"},
        // A record passed off as one from before records were signed.
        {"UPDATE runs SET record_version = 1, signature = NULL WHERE id = 3", "run 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case starts from an empty folder, so the ids and chain positions in the statements
        // hold and one case's damage does not reach the next.
        QDir(dir.filePath("data")).removeRecursively();
        {
            RunHistory history(file);
            record(history, startOf("42", "2026-12-15T10:00:00.000Z"),
                   endOf("2026-12-15T10:01:00.000Z", "FAILED"));
            const std::int64_t second = record(history, startOf("43", "2026-12-15T11:00:00.000Z"),
                                               endOf("2026-12-15T11:01:00.000Z", "FAILED"));
            // No file exists at this path. Checking the history looks at the records alone, so
            // that does no harm; comparing report files is verifyReport's work.
            history.addReport(second, "/r/43.rpt", sha256Hex("r"), utc("2026-12-15T11:02:00.000Z"));
            record(history, startOf("44", "2026-12-15T12:00:00.000Z"),
                   endOf("2026-12-15T12:01:00.000Z", "PASSED"));
            history.beginRun(startOf("45", "2026-12-15T13:00:00.000Z"));
        }
        EXPECT_EQ(verifyHistoryOf(place), HISTORY_OK) << out.toStdString() << err.toStdString();
        // Three closed runs and one added report make 4 records. The open run is counted apart and
        // is not a break.
        EXPECT_TRUE(out.contains("INTACT: 4 records")) << out.toStdString();
        EXPECT_TRUE(out.contains("1 runs not closed")) << out.toStdString();
        // The last line holds the head, to be kept elsewhere.
        const QString head = out.trimmed().split('\n').last();
        {
            RunHistory history(file, RunHistory::Access::ReadOnly);
            EXPECT_EQ(head, "Head: " + history.head().text());
        }
        {
            RunHistory history(file);
            // The change goes straight to the database, past the methods that would keep the
            // chain's hashes in step.
            exec(history.database(), c.change);
        }
        EXPECT_EQ(verifyHistoryOf(place), HISTORY_MISMATCH) << out.toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("BROKEN: %1 does not fit").arg(c.firstBad)))
            << out.toStdString();
    }
}

// Without the key, a chain recomputed after an edit still fails on its
// signatures; signed with another key, on whose key it is.
TEST_F(History, AChainRewrittenWithoutTheStationsKeyIsFound) {
    {
        RunHistory history(file);
        record(history, startOf("42", "2026-12-15T10:00:00.000Z"),
               endOf("2026-12-15T10:01:00.000Z", "FAILED"));
    }
    // The forger recomputes the hash after the edit, as a keyless chain allowed.
    {
        RunHistory history(file);
        exec(history.database(), "UPDATE runs SET verdict = 'PASSED'");
        // The hash is worked out from the row as now stored, so the edited verdict is in it. It
        // also covers the record's place: its version, the chain's id, position 1 and the hash
        // before it, which is empty for the first record.
        const QByteArray hash = storedRunHash(
            history.database(), 1, RecordPlace{RECORD_SIGNED, history.chainId(), 1, QString()});
        exec(history.database(),
             QStringLiteral("UPDATE runs SET record_hash = '%1'").arg(QString(hash.toHex())));
    }
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_MISMATCH);
    EXPECT_TRUE(out.contains("run 1 does not fit the chain: its signature does not fit"))
        << out.toStdString();

    // Signed anew, with a key of the forger's own.
    {
        RunHistory history(file);
        // No key exists at this path yet, so one is made, different from the station's.
        const StationKey forger = StationKey::loadOrCreate(dir.filePath("forger-key"));
        QSqlQuery hash(history.database());
        ASSERT_TRUE(hash.exec("SELECT record_hash FROM runs WHERE id = 1") && hash.next());
        // The column holds the hash as hex text, while the signature is made over the raw bytes,
        // so it is decoded first.
        const QByteArray recordHash = QByteArray::fromHex(hash.value(0).toByteArray());
        // Ends the SELECT, so that it is no longer active on this connection when the UPDATE runs.
        hash.finish();
        // The signer is replaced along with the signature, so the two agree with each other and
        // with the hash. What is left to find is that the signer is not the station's key.
        exec(history.database(),
             QStringLiteral("UPDATE runs SET signer = '%1', signature = '%2'")
                 .arg(forger.publicKeyHex(), QString(forger.sign(recordHash).toHex())));
    }
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_MISMATCH);
    EXPECT_TRUE(out.contains("not this station's key")) << out.toStdString();
}

TEST_F(History, AMissingHistoryIsAFailure) {
    // Printing treats a missing history as an empty one and succeeds; verifying must not, or
    // deleting the file would pass for an intact chain. Neither creates the file.
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("BROKEN: there is no history at " + file)) << out.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// The station key: made once, for its owner's eyes only; a key others can
// read is not used.
TEST_F(History, TheStationKeyIsTheOwnersAlone) {
    const QString keyFile = dir.filePath("config/station-key");
    const StationKey key = StationKey::loadOrCreate(keyFile);
    // In Qt's permission flags 0x0077 covers the read, write and execute bits of the group and of
    // others. The stat() below checks the exact mode as well, including that the owner has no
    // execute bit.
    EXPECT_EQ(QFileInfo(keyFile).permissions() & 0x0077, QFileDevice::Permissions());
    struct stat entry {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &entry), 0);
    EXPECT_EQ(entry.st_mode & 0777, 0600u);
    // A second call must load the key already there. A fresh one would make the station's earlier
    // signatures look like a stranger's.
    EXPECT_EQ(StationKey::loadOrCreate(keyFile).publicKey(), key.publicKey());
    EXPECT_EQ(stationPublicKey(keyFile), key.publicKey());
    const QByteArray message = "record";
    EXPECT_TRUE(signatureValid(key.publicKey(), message, key.sign(message)));
    EXPECT_FALSE(signatureValid(key.publicKey(), "other", key.sign(message)));

    // --station-key prints the public half and nothing of the secret.
    QFile secret(keyFile);
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    const QByteArray secretText = secret.readAll().trimmed();
    HistoryPlace keyed = place;
    keyed.keyFile = keyFile;
    EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) { return printStationKey(keyed, o, e); }),
              HISTORY_OK);
    EXPECT_EQ(out.trimmed(), key.publicKeyHex());
    EXPECT_FALSE(out.contains(QString::fromLatin1(secretText)));

    ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), 0644), 0);
    // This check catches a missing exception. The try block after it is there for the message
    // alone and would pass silently if nothing were thrown.
    EXPECT_THROW(StationKey::loadOrCreate(keyFile), KeyError);
    try {
        StationKey::loadOrCreate(keyFile);
    } catch (const KeyError& e) {
        EXPECT_TRUE(QString(e.what()).contains("chmod 600")) << e.what();
    }
}

// A file of the first releases: its runs stay, its cells get their
// numbers, its keyless chain still checks, and new records are signed.
TEST_F(History, AVersion1FileIsBroughtUpToDate) {
    // SQLite creates a database file but not the folders above it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        // The connection's handle lives in this block, so it is gone before removeDatabase()
        // below; Qt warns about a connection removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v1");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        // These tables have no uuid, no number columns and no signature. The user_version of 1,
        // set last, is SQLite's own field in the file for such a schema number.
        for (const char* sql :
             {"CREATE TABLE runs (id INTEGER PRIMARY KEY, started TEXT NOT NULL, finished TEXT,"
              " station TEXT NOT NULL, reporter TEXT NOT NULL, unit TEXT NOT NULL, serial TEXT"
              " NOT NULL, test_file TEXT NOT NULL, test_file_sha256 TEXT NOT NULL,"
              " program_version TEXT NOT NULL, identification TEXT NOT NULL, verdict TEXT,"
              " reason TEXT, exit_code INTEGER, report_path TEXT, report_sha256 TEXT,"
              " chain_seq INTEGER UNIQUE, prev_hash TEXT, record_hash TEXT)",
              "CREATE TABLE result_rows (run_id INTEGER NOT NULL, row_index INTEGER NOT NULL,"
              " step TEXT NOT NULL, comment TEXT NOT NULL, lower_limit TEXT NOT NULL, result TEXT"
              " NOT NULL, upper_limit TEXT NOT NULL, mark TEXT NOT NULL,"
              " PRIMARY KEY (run_id, row_index)) WITHOUT ROWID",
              "CREATE TABLE reports (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, saved TEXT"
              " NOT NULL, path TEXT NOT NULL, sha256 TEXT NOT NULL, chain_seq INTEGER UNIQUE NOT"
              " NULL, prev_hash TEXT NOT NULL, record_hash TEXT NOT NULL)",
              "INSERT INTO runs VALUES (1, '2026-01-05T10:00:00.000Z', '2026-01-05T10:01:00.000Z',"
              " 'old bench', 'Korvan', 'TEZ-1500', '0000000007', '/t.tst', 'aa', '3.05', 'TEZ,1',"
              " 'PASSED', '', 0, '', '', 1, '', '')",
              "INSERT INTO result_rows VALUES (1, 1, ' 1', 'Output voltage', '225.000',"
              " '230.100', '235.000', '')",
              "PRAGMA user_version=1"})
            exec(db, sql);
        // The first release's hash of that record.
        const QByteArray hash =
            storedRunHash(db, 1, RecordPlace{RECORD_KEYLESS, QString(), 1, QString()});
        // Filled in after the INSERT because the hash is computed from the stored row.
        exec(db, QStringLiteral("UPDATE runs SET record_hash = '%1'").arg(QString(hash.toHex())));
        db.close();
    }
    QSqlDatabase::removeDatabase("v1");
    {
        // The first open of the old file is a read-only one, and it must already give a uuid and
        // the number 230.1, neither of which the old tables hold.
        RunHistory history(file, RunHistory::Access::ReadOnly);
        const QList<RunRecord> runs = history.runsOf("0000000007");
        ASSERT_EQ(runs.size(), 1);
        EXPECT_FALSE(runs[0].start.uuid.isEmpty());
        EXPECT_EQ(history.rows(runs[0].id).value(0).resultValue, 230.1);
    }
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_OK) << out.toStdString();
    EXPECT_TRUE(out.contains("1 from before records were signed")) << out.toStdString();
    {
        RunHistory history(file);
        record(history, startOf("8", "2026-12-15T10:00:00.000Z"),
               endOf("2026-12-15T10:01:00.000Z", "PASSED"));
    }
    EXPECT_EQ(verifyHistoryOf(place), HISTORY_OK) << out.toStdString();
    // The old unsigned record and the new signed one form one chain, so bringing the file up to
    // date did not start a second.
    EXPECT_TRUE(out.contains("INTACT: 2 records")) << out.toStdString();
}

TEST_F(History, TwoProgramsRecordingAtOnceLoseNoRun) {
    // Each writer makes 150 runs of 20 rows, so the file must end with 300 closed runs and 300
    // chain records.
    constexpr int RUNS = 150;
    {
        RunHistory history(file); // both find the tables made
    }
    QProcess first;
    QProcess second;
    first.start(HISTORY_WRITER, {file, "A", QString::number(RUNS), "20"});
    second.start(HISTORY_WRITER, {file, "B", QString::number(RUNS), "20"});
    for (QProcess* writer : {&first, &second}) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    }
    RunHistory history(file, RunHistory::Access::ReadOnly);
    RunFilter all;
    // A limit of 0 means no limit, so that no run is cut from the count.
    all.limit = 0;
    const QList<RunRecord> runs = history.findRuns(all);
    EXPECT_EQ(runs.size(), 2 * RUNS);
    // Counts the runs that are closed and have all 20 rows, so a run that lost a row to the other
    // writer shows up here.
    int closed = 0;
    for (const RunRecord& run : runs)
        closed += run.closed && history.rows(run.id).size() == 20;
    EXPECT_EQ(closed, 2 * RUNS);
    // Both programs add to the same chain, so each record must follow the last one written by
    // either. Two records made after the same predecessor would break it.
    const ChainCheck chain = history.checkChain();
    EXPECT_TRUE(chain.intact) << chain.firstBad.toStdString() << ": "
                              << chain.problem.toStdString();
    EXPECT_EQ(chain.records, 2 * RUNS);
}

TEST_F(History, RecorderFollowsTheEngineAndClosesWhatIsLeftOpen) {
    const QString report = writeFile("r.rpt", "auto saved");
    const QString later = writeFile("later.rpt", "saved later");
    QString head;
    {
        HistoryRecorder recorder(file);
        recorder.testFile = writeFile("t.tst", "the steps");
        recorder.identification = "TEZ,TEZ-6000-PS,9,1.0";
        int failures = 0;
        recorder.onFailure = [&failures](const QString&) { ++failures; };
        recorder.runStarted({"CI", "U1", "42", "15.12.26", ""});
        recorder.resultRowAdded(1, {" 1", "a", "1", "2", "3", ""}, {1.0, 2.04, 3.0, "V"});
        // Saved while the run is open, this report becomes the run's own. The one saved after
        // runEnded() below is added as a separate record for the same run.
        recorder.reportSaved(report, "auto saved");
        recorder.runEnded(0, QString());
        recorder.reportSaved(later, "saved later");
        // The station's own name from here on.
        StationSettings bench;
        bench.name = "Bench 3";
        recorder.station = stationName(bench);
        // Start again mid-run, then the window goes.
        recorder.runStarted({"CI", "U1", "43", "15.12.26", ""});
        // Run 43 is still open, so starting 44 first closes it as ABORTED with a reason that
        // mentions the new run.
        recorder.runStarted({"CI", "U1", "44", "15.12.26", ""});
        recorder.resultRowAdded(1, {" 1", "a", "1", "9", "3", "Error!"}, {});
        // Waits for the work handed over so far, so that the failure count, the run id and the
        // head read below are up to date.
        recorder.flush();
        EXPECT_EQ(failures, 0);
        EXPECT_GT(recorder.runId(), 0);
        // The head a report written now would carry: the run closed when
        // the next began.
        head = recorder.chainHead();
    }
    // The recorder left without waiting; its writer closes the last run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            RunHistory history(file, RunHistory::Access::ReadOnly);
            // Position 4 is the last run being closed: run 42 is 1, its later report 2, run 43 is
            // 3 and run 44 is 4. The head taken earlier was therefore at position 3.
            return history.head().position == 4;
        },
        30000));
    RunHistory history(file, RunHistory::Access::ReadOnly);
    EXPECT_EQ(head, ChainHead({3, history.hashAt(3)}).text());
    RunFilter all;
    const QList<RunRecord> runs = history.findRuns(all);
    ASSERT_EQ(runs.size(), 3);
    // Newest first, so the run started first is the last in the list.
    const RunRecord& passed = runs[2];
    EXPECT_EQ(passed.start.serial, "42");
    EXPECT_EQ(passed.start.testFile, dir.filePath("t.tst"));
    EXPECT_EQ(passed.start.testFileSha256, sha256Hex("the steps"));
    EXPECT_EQ(passed.start.identification, "TEZ,TEZ-6000-PS,9,1.0");
    // The model is the second field of the identification "TEZ,TEZ-6000-PS,9,1.0".
    EXPECT_EQ(passed.start.sourceModel, "TEZ-6000-PS");
    // No station was set before the first run, so the computer's name stands in. The name set
    // later applies to the runs started after it and leaves this one alone.
    EXPECT_EQ(passed.start.station, QSysInfo::machineHostName());
    // The evaluated 2.04 is kept, not the "2" of the cell.
    EXPECT_EQ(history.rows(passed.id).value(0).resultValue, 2.04);
    EXPECT_EQ(history.rows(passed.id).value(0).unit, "V");
    EXPECT_EQ(runs[1].start.station, "Bench 3");
    EXPECT_EQ(verdictText(passed), "PASSED");
    EXPECT_EQ(passed.end.reportSha256, sha256Hex("auto saved"));
    EXPECT_EQ(history.checkReport(later, "saved later").runId, passed.id);
    EXPECT_EQ(runs[1].end.verdict, "ABORTED");
    EXPECT_TRUE(runs[1].end.reason.contains("new run")) << runs[1].end.reason.toStdString();
    EXPECT_EQ(runs[0].end.verdict, "ABORTED");
    EXPECT_EQ(runs[0].end.exitCode, 2);
    EXPECT_EQ(history.rows(runs[0].id).value(0).mark, "Error!");
    EXPECT_TRUE(history.checkChain().intact);
}

TEST_F(History, AnUnwritableHistoryIsReportedOnceAndNothingRaises) {
    // A folder where the file should be: refused even for root.
    ASSERT_TRUE(QDir().mkpath(file));
    HistoryRecorder recorder(file);
    QStringList failures;
    recorder.onFailure = [&failures](const QString& why) { failures << why; };
    recorder.runStarted({"CI", "U1", "42", "15.12.26", ""});
    recorder.resultRowAdded(1, {" 1", "a", "1", "2", "3", ""}, {});
    recorder.runEnded(0, QString());
    // The failure may come from the writer's side, so the test waits before counting. Three calls
    // were made, yet one failure is expected.
    recorder.flush();
    EXPECT_TRUE(recorder.failed());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(file)) << failures[0].toStdString();
}

// Recording hands the work over: the writer's thread writes, in order,
// while the caller goes on; a writer let go finishes on its own.
TEST_F(History, AWriterLetGoStillWritesWhatItWasGiven) {
    // The uuid is made by the caller, so rows and the end can name their run at once, without
    // waiting for the id the database gives it.
    RunStart start = startOf("42", "2026-12-15T10:00:00.000Z");
    {
        auto writer = std::make_unique<HistoryWriter>(place, "bench-1");
        writer->start();
        writer->beginRun(start);
        for (int index = 1; index <= 50; ++index)
            writer->appendRow(start.uuid, index, ROW1);
        writer->finishRun(start.uuid, endOf("2026-12-15T10:01:00.000Z", "PASSED"));
        // Ownership moves into release(), so the caller has no writer left to wait on; the polling
        // below looks at the file instead.
        HistoryWriter::release(std::move(writer));
    }
    const auto closed = [&] {
        RunHistory history(file, RunHistory::Access::ReadOnly);
        const QList<RunRecord> runs = history.runsOf("42");
        return runs.size() == 1 && runs[0].closed;
    };
    ASSERT_TRUE(QTest::qWaitFor(closed, 30000));
    RunHistory history(file, RunHistory::Access::ReadOnly);
    // Finishing the run was handed over last and the work is done in order, so once the run is
    // closed all 50 rows must be there.
    EXPECT_EQ(history.rows(history.runsOf("42").value(0).id).size(), 50);
    EXPECT_TRUE(history.checkChain().intact);
}

} // namespace
