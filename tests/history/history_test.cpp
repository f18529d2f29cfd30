// The run history: what a recorded run keeps, the queries, the report
// check, the chain, and two programs writing at once.
#include "historycommands.h"
#include "historyrecorder.h"
#include "historywindow.h"
#include "runhistory.h"
#include "station.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests the run history on an SQLite file in a temporary folder. Runs go in through record(),
// which begins a run, appends its rows and finishes it, or through HistoryRecorder, and come back
// through queries, the command functions and the window. Where a test writes and then reads, the
// writer usually lives in an inner scope, so it is closed before the reader opens the file. The
// ids that the tests expect count up from 1 in a new file, so the order in which runs are begun
// matters.
QDateTime utc(const char* text) {
    return historyTimeFrom(QString::fromLatin1(text));
}

// Only the serial number, start time and unit vary between runs. The hash is taken from the
// literal "steps", so no test file has to exist at the path given here.
RunStart startOf(const QString& serial, const char* started, const QString& unit = "TEZ-1500") {
    RunStart start;
    start.started = utc(started);
    start.station = "bench-1";
    start.reporter = "Korvan";
    start.unit = unit;
    start.serial = serial;
    start.testFile = "/tests/acceptance.tst";
    start.testFileSha256 = sha256Hex("steps");
    start.programVersion = "3.06";
    start.identification = "TEZ,TEZ-1500-PS,123,1.2";
    return start;
}

// The exit code follows from the verdict: 0 for PASSED, 1 for FAILED, 2 for anything else. Without
// a report path the hash stays empty too, rather than becoming the hash of no bytes.
RunEnd endOf(const char* finished, const QString& verdict, const QString& report = QString(),
             const QByteArray& reportBytes = QByteArray()) {
    RunEnd end;
    end.finished = utc(finished);
    end.verdict = verdict;
    end.exitCode = verdict == "PASSED" ? 0 : verdict == "FAILED" ? 1 : 2;
    if (verdict == "ABORTED")
        end.reason = "time limit of 1 s reached";
    end.reportPath = report;
    end.reportSha256 = report.isEmpty() ? QString() : sha256Hex(reportBytes);
    return end;
}

// ROW1 has 230.100 between 225.000 and 235.000 and an empty mark; ROW2 has 9.900 above 5.000 and
// carries "Error!". Tests compare these texts exactly, so the leading blank in the number counts.
const HistoryRow ROW1{" 1", "Output voltage", "225.000", "230.100", "235.000", ""};
const HistoryRow ROW2{" 2", "Current", "0.000", "9.900", "5.000", "Error!"};

// GoogleTest builds a new fixture for each test, so each has its own folder, removed when the
// fixture goes.
class History : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::int64_t record(RunHistory& history, const RunStart& start, const RunEnd& end,
                        const QList<HistoryRow>& rows = {ROW1, ROW2}) {
        const std::int64_t run = history.beginRun(start);
        // Rows are numbered from 1, so ROW2 becomes row_index 2, which the chain test relies on in
        // its SQL.
        for (int index = 0; index < rows.size(); ++index)
            history.appendRow(run, index + 1, rows[index]);
        history.finishRun(run, end);
        return run;
    }
    // An existing file of the same name is replaced, which the report check uses to alter a
    // recorded report in place. The file is closed on return, so the bytes are on disk for the
    // caller.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // An ASSERT would not compile here, as it returns without a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    int command(const std::function<int(QTextStream&, QTextStream&)>& mode) {
        // Both texts start empty, so they hold only what the latest command wrote; look at them
        // before running the next one.
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return mode(outStream, errStream);
    }
    // Runs plain SQL on the history's own connection, going round the methods that keep the
    // hashes. A failed ASSERT leaves only this helper; the calling test goes on.
    void exec(RunHistory& history, const QString& sql) {
        QSqlQuery query(history.database());
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }

    QTemporaryDir dir;
    // Members are initialised in the order declared, so dir must stay above file. The folders
    // data/tez-control are not made here: a writing RunHistory has to make them.
    QString file = dir.filePath("data/tez-control/history.sqlite");
    QString out;
    QString err;
};

TEST_F(History, ARecordedRunKeepsEveryField) {
    const QString report = writeFile("u.rpt", "report bytes");
    {
        RunHistory history(file);
        record(history, startOf("42", "2026-12-15T10:00:00.250Z"),
               endOf("2026-12-15T10:05:00.000Z", "FAILED", report, "report bytes"));
    }
    RunHistory history(file, RunHistory::Access::ReadOnly);
    const QList<RunRecord> runs = history.runsOf("42");
    // An ASSERT, because runs[0] below would be out of range on an empty list.
    ASSERT_EQ(runs.size(), 1);
    const RunRecord& run = runs[0];
    const RunStart expected = startOf("42", "2026-12-15T10:00:00.250Z");
    // The start time has 250 ms in it, so a history that stored whole seconds would fail here.
    EXPECT_EQ(run.start.started, expected.started);
    EXPECT_EQ(run.start.station, "bench-1");
    EXPECT_EQ(run.start.reporter, "Korvan");
    EXPECT_EQ(run.start.unit, "TEZ-1500");
    EXPECT_EQ(run.start.testFile, "/tests/acceptance.tst");
    EXPECT_EQ(run.start.testFileSha256, sha256Hex("steps"));
    // SHA-256 gives 32 bytes, which is 64 hex digits.
    EXPECT_EQ(run.start.testFileSha256.size(), 64);
    EXPECT_EQ(run.start.programVersion, "3.06");
    EXPECT_EQ(run.start.identification, "TEZ,TEZ-1500-PS,123,1.2");
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.end.finished, utc("2026-12-15T10:05:00.000Z"));
    EXPECT_EQ(run.end.verdict, "FAILED");
    EXPECT_EQ(run.end.exitCode, 1);
    EXPECT_EQ(run.end.reportPath, report);
    EXPECT_EQ(run.end.reportSha256, sha256Hex("report bytes"));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(history.rows(run.id), (QList<HistoryRow>{ROW1, ROW2}));
}

TEST_F(History, QueryBySerialIsNewestFirstAndCsv) {
    {
        // The ids come out as 1 to 4 in the order below: runs 1, 3 and 4 have serial number 42,
        // run 2 has 7.
        RunHistory history(file);
        record(history, startOf("42", "2026-12-14T09:00:00.000Z"),
               endOf("2026-12-14T09:01:00.000Z", "PASSED"));
        record(history, startOf("7", "2026-12-14T10:00:00.000Z", "TEZ-6000"),
               endOf("2026-12-14T10:01:00.000Z", "PASSED"));
        record(history, startOf("42", "2026-12-15T09:00:00.000Z"),
               endOf("2026-12-15T09:01:00.000Z", "ABORTED"));
        // Still going (or its program died): listed without an end.
        history.beginRun(startOf("42", "2026-12-16T09:00:00.000Z", "U, \"quoted\""));
    }
    EXPECT_EQ(
        command([&](QTextStream& o, QTextStream& e) { return printHistory(file, "42", o, e); }),
        HISTORY_OK);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // The header and runs 4, 3 and 1; run 2 belongs to another serial number.
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_EQ(lines[0], historyCsvHeader());
    for (const char* column : {"started", "finished", "station", "reporter", "unit", "serial",
                               "test_file", "verdict", "report"})
        EXPECT_TRUE(lines[0].split(',').contains(column)) << column;
    // The finish time of the open run is an empty field. The unit holds a comma and quotes, so it
    // is quoted as a whole and its inner quotes are doubled.
    EXPECT_TRUE(lines[1].startsWith("4,2026-12-16T09:00:00.000Z,,bench-1,Korvan,"
                                    "\"U, \"\"quoted\"\"\",42,"))
        << lines[1].toStdString();
    // OPEN stands in the verdict column, with reason and exit code empty after it.
    EXPECT_TRUE(lines[1].contains(",OPEN,,,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",ABORTED,\"time limit of 1 s reached\",2,"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("1,2026-12-14T09:00:00.000Z,2026-12-14T09:01:00.000Z,"));

    // None recorded (an empty serial number is one more value), or no
    // history at all: the header alone, exit 0.
    for (const QString& history : {file, dir.filePath("none/history.sqlite")})
        for (const QString& serial : {QStringLiteral("nobody"), QString()}) {
            EXPECT_EQ(command([&](QTextStream& o, QTextStream& e) {
                          return printHistory(history, serial, o, e);
                      }),
                      HISTORY_OK);
            EXPECT_EQ(out, historyCsvHeader() + "\n");
        }
    // Asking about a history that does not exist must not create one.
    EXPECT_FALSE(QFile::exists(dir.filePath("none/history.sqlite")));

    RunHistory history(file, RunHistory::Access::ReadOnly);
    // An empty text or a null time sets no bound. In the case with two times, run 1 (09:00 on the
    // 14th) is too early and run 4 (09:00 on the 16th) too late, which leaves 3 and 2. A limit of
    // 2 keeps the newest two, 4 and 3.
    const struct {
        RunFilter filter;
        QList<std::int64_t> ids;
    } cases[] = {
        {{"", "", {}, {}, 1000}, {4, 3, 2, 1}},
        {{"", "TEZ-6000", {}, {}, 1000}, {2}},
        {{"42", "TEZ-1500", {}, {}, 1000}, {3, 1}},
        {{"", "", utc("2026-12-14T09:30:00.000Z"), utc("2026-12-16T00:00:00.000Z"), 1000}, {3, 2}},
        {{"", "", {}, {}, 2}, {4, 3}},
        // A filter text is a value, never part of the statement.
        {{"42' OR '1'='1", "", {}, {}, 1000}, {}},
    };
    for (const auto& c : cases) {
        QList<std::int64_t> ids;
        for (const RunRecord& run : history.findRuns(c.filter))
            ids << run.id;
        EXPECT_EQ(ids, c.ids) << c.filter.serial.toStdString() << " "
                              << c.filter.unit.toStdString();
    }
}

TEST_F(History, VerifyNamesTheRunOfAnUntouchedReportOnly) {
    const QByteArray bytes = "Test-Report:\r\nReporter:;CI\r\n 1;x;1;2;3;\r\n";
    const QString report = writeFile("unit-42.rpt", bytes);
    const QString later = writeFile("later.rpt", bytes + "more\r\n");
    {
        RunHistory history(file);
        const std::int64_t run = record(history, startOf("42", "2026-12-15T10:00:00.000Z"),
                                        endOf("2026-12-15T10:01:00.000Z", "PASSED", report, bytes));
        // A report added after the run was finished must lead back to that run as well.
        history.addReport(run, later, sha256Hex(bytes + "more\r\n"),
                          utc("2026-12-15T10:02:00.000Z"));
    }
    const auto verify = [&](const QString& name) {
        return command(
            [&](QTextStream& o, QTextStream& e) { return verifyReport(file, name, o, e); });
    };
    EXPECT_EQ(verify(report), HISTORY_OK) << err.toStdString();
    EXPECT_TRUE(out.contains("run 1 (serial 42")) << out.toStdString();
    // A copy elsewhere has the recorded bytes all the same.
    EXPECT_EQ(verify(writeFile("copy.rpt", bytes)), HISTORY_OK);
    EXPECT_EQ(verify(later), HISTORY_OK) << out.toStdString();

    QByteArray changed = bytes;
    // The choice of two digits makes sure the byte really changes. Byte 30 is the semicolon after
    // " 1" and becomes '2', so the file keeps its size and only its content differs.
    changed[30] = changed[30] == '2' ? '3' : '2';
    writeFile("unit-42.rpt", changed);
    // The path is on record but the bytes are not, so the run can still be named. The same bytes
    // under an unknown path give the same exit code, and only the text tells the two apart.
    EXPECT_EQ(verify(report), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("CHANGED:") && out.contains("run 1")) << out.toStdString();
    EXPECT_EQ(verify(writeFile("other.rpt", changed)), HISTORY_MISMATCH);
    EXPECT_TRUE(out.startsWith("NOT RECORDED:")) << out.toStdString();
    // A report that cannot be read is an error, not a mismatch.
    EXPECT_EQ(verify(dir.filePath("missing.rpt")), HISTORY_ERROR);
    EXPECT_FALSE(err.isEmpty());
}

TEST_F(History, TheChainNamesTheFirstRecordThatDoesNotFit) {
    // Rows count as part of their run: changing row 2 of run 1 breaks run 1, and deleting the rows
    // of run 3 breaks run 3. With run 2 deleted, the report added to it is the first remaining
    // record that does not fit.
    const struct {
        const char* change;
        const char* firstBad;
    } cases[] = {
        {"UPDATE runs SET verdict = 'PASSED' WHERE id = 2", "run 2"},
        {"UPDATE result_rows SET result = '230.000' WHERE run_id = 1 AND row_index = 2", "run 1"},
        {"DELETE FROM result_rows WHERE run_id = 3", "run 3"},
        {"DELETE FROM runs WHERE id = 2", "report 1 of run 2"},
        {"UPDATE reports SET sha256 = 'ab' WHERE id = 1", "report 1 of run 2"},
        // Its own hash made to fit again: the next record no longer does.
        {"UPDATE runs SET serial = '43', record_hash = 'x' WHERE id = 1", "run 1"},
        {"UPDATE runs SET record_hash = (SELECT record_hash FROM runs WHERE id = 3) WHERE id = 1",
         "run 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case needs a new history, so that ids start at 1 again. SQLite's -wal and -shm
        // files go as well, since a log left behind does not belong to the new database.
        QFile::remove(file);
        QFile::remove(file + "-wal");
        QFile::remove(file + "-shm");
        {
            RunHistory history(file);
            record(history, startOf("42", "2026-12-15T10:00:00.000Z"),
                   endOf("2026-12-15T10:01:00.000Z", "FAILED"));
            const std::int64_t second = record(history, startOf("43", "2026-12-15T11:00:00.000Z"),
                                               endOf("2026-12-15T11:01:00.000Z", "FAILED"));
            // Added before the third run is recorded, so a fault in this report is named ahead of
            // run 3.
            history.addReport(second, "/r/43.rpt", sha256Hex("r"), utc("2026-12-15T11:02:00.000Z"));
            record(history, startOf("44", "2026-12-15T12:00:00.000Z"),
                   endOf("2026-12-15T12:01:00.000Z", "PASSED"));
            history.beginRun(startOf("45", "2026-12-15T13:00:00.000Z"));
        }
        const auto check = [&] {
            return command(
                [&](QTextStream& o, QTextStream& e) { return verifyHistory(file, o, e); });
        };
        EXPECT_EQ(check(), HISTORY_OK) << out.toStdString() << err.toStdString();
        // Three finished runs and one report make the 4 records; the run begun last has no end and
        // is counted apart.
        EXPECT_TRUE(out.contains("INTACT: 4 records")) << out.toStdString();
        EXPECT_TRUE(out.contains("1 runs not closed")) << out.toStdString();
        {
            RunHistory history(file);
            exec(history, c.change);
        }
        EXPECT_EQ(check(), HISTORY_MISMATCH) << out.toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("BROKEN: %1 does not fit").arg(c.firstBad)))
            << out.toStdString();
    }
}

TEST_F(History, TwoProgramsRecordingAtOnceLoseNoRun) {
    constexpr int RUNS = 150;
    {
        RunHistory history(file); // both find the tables made
    }
    QProcess first;
    QProcess second;
    // The arguments are file, station name, number of runs and rows per run. start() does not wait
    // for the program to finish, so both write at the same time.
    first.start(HISTORY_WRITER, {file, "A", QString::number(RUNS), "20"});
    second.start(HISTORY_WRITER, {file, "B", QString::number(RUNS), "20"});
    for (QProcess* writer : {&first, &second}) {
        // Waiting for the first does not hold up the second. A writer that meets an exception
        // exits with 1 and prints its text, which is shown here.
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    }
    RunHistory history(file, RunHistory::Access::ReadOnly);
    RunFilter all;
    // A limit of 0 has to mean no limit, as all 300 runs are expected back.
    all.limit = 0;
    const QList<RunRecord> runs = history.findRuns(all);
    EXPECT_EQ(runs.size(), 2 * RUNS);
    int closed = 0;
    // Adds 1 for a run that is closed and has all 20 rows, so a lost row shows as well as a lost
    // run.
    for (const RunRecord& run : runs)
        closed += run.closed && history.rows(run.id).size() == 20;
    EXPECT_EQ(closed, 2 * RUNS);
    const ChainCheck chain = history.checkChain();
    EXPECT_TRUE(chain.intact) << chain.firstBad.toStdString() << ": "
                              << chain.problem.toStdString();
    // No reports were added, so the 300 finished runs are all the records.
    EXPECT_EQ(chain.records, 2 * RUNS);
}

TEST_F(History, RecorderFollowsTheEngineAndClosesWhatIsLeftOpen) {
    const QString report = writeFile("r.rpt", "auto saved");
    const QString later = writeFile("later.rpt", "saved later");
    {
        HistoryRecorder recorder(file);
        recorder.testFile = writeFile("t.tst", "the steps");
        recorder.identification = "TEZ,1";
        int failures = 0;
        recorder.onFailure = [&failures](const QString&) { ++failures; };
        recorder.runStarted({"CI", "U1", "42", "15.12.26"});
        recorder.resultRowAdded(1, {" 1", "a", "1", "2", "3", ""});
        // Saved while the run is still open, this report becomes part of the run's end; the one
        // saved after runEnded must still be found under the same run.
        recorder.reportSaved(report, "auto saved");
        recorder.runEnded(0, QString());
        recorder.reportSaved(later, "saved later");
        // The station's own name from here on.
        StationSettings bench;
        bench.name = "Bench 3";
        // Takes effect for runs started from now on: the first run keeps the machine's host name,
        // the second has "Bench 3".
        recorder.station = stationName(bench);
        // Start again mid-run, then the window goes.
        recorder.runStarted({"CI", "U1", "43", "15.12.26"});
        // Serial number 43 never got a runEnded, so this start has to close it as ABORTED. Number
        // 44 is still open when the recorder is destroyed at the end of the scope.
        recorder.runStarted({"CI", "U1", "44", "15.12.26"});
        recorder.resultRowAdded(1, {" 1", "a", "1", "9", "3", "Error!"});
        EXPECT_EQ(failures, 0);
    }
    RunHistory history(file, RunHistory::Access::ReadOnly);
    RunFilter all;
    const QList<RunRecord> runs = history.findRuns(all);
    ASSERT_EQ(runs.size(), 3);
    // The list is newest first, so the run started first comes last.
    const RunRecord& passed = runs[2];
    EXPECT_EQ(passed.start.serial, "42");
    EXPECT_EQ(passed.start.testFile, dir.filePath("t.tst"));
    EXPECT_EQ(passed.start.testFileSha256, sha256Hex("the steps"));
    EXPECT_EQ(passed.start.identification, "TEZ,1");
    EXPECT_EQ(passed.start.station, QSysInfo::machineHostName());
    EXPECT_EQ(runs[1].start.station, "Bench 3");
    EXPECT_EQ(verdictText(passed), "PASSED");
    EXPECT_EQ(passed.end.reportSha256, sha256Hex("auto saved"));
    EXPECT_EQ(history.checkReport(later, "saved later").runId, passed.id);
    EXPECT_EQ(runs[1].end.verdict, "ABORTED");
    EXPECT_TRUE(runs[1].end.reason.contains("new run")) << runs[1].end.reason.toStdString();
    EXPECT_EQ(runs[0].end.verdict, "ABORTED");
    EXPECT_EQ(runs[0].end.exitCode, 2);
    // value(0) gives an empty row if none was kept, so a lost row fails the check instead of
    // reading out of range.
    EXPECT_EQ(history.rows(runs[0].id).value(0).mark, "Error!");
    EXPECT_TRUE(history.checkChain().intact);
}

TEST_F(History, AnUnwritableHistoryIsReportedOnceAndNothingRaises) {
    // A folder where the file should be: refused even for root.
    ASSERT_TRUE(QDir().mkpath(file));
    HistoryRecorder recorder(file);
    QStringList failures;
    recorder.onFailure = [&failures](const QString& why) { failures << why; };
    // All three calls meet the unusable file, yet onFailure may be called just once. An exception
    // from any of them would fail the test.
    recorder.runStarted({"CI", "U1", "42", "15.12.26"});
    recorder.resultRowAdded(1, {" 1", "a", "1", "2", "3", ""});
    recorder.runEnded(0, QString());
    EXPECT_TRUE(recorder.failed());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(file)) << failures[0].toStdString();
}

TEST_F(History, WindowListsRunsShowsRowsAndFindsTheReport) {
    {
        RunHistory history(file);
        record(history, startOf("42", "2026-12-14T09:00:00.000Z"),
               endOf("2026-12-14T09:01:00.000Z", "PASSED", "/r/42.rpt", "x"));
        record(history, startOf("7", "2026-12-15T09:00:00.000Z", "TEZ-6000"),
               endOf("2026-12-15T09:01:00.000Z", "FAILED"), {ROW2});
    }
    // Qt needs a QApplication to exist before any widget is made. The window lists both runs at
    // once, without a search.
    HistoryWindow window(file);
    EXPECT_EQ(window.runTable->rowCount(), 2);
    window.serialEdit->setText("42");
    window.searchClicked();
    ASSERT_EQ(window.runTable->rowCount(), 1);
    window.runTable->selectRow(0);
    // Selecting the run is enough to fill the row table. Run 42 has two rows and run 7 only one,
    // so the count also shows that the right run was taken.
    EXPECT_EQ(window.rowTable->rowCount(), 2);
    EXPECT_EQ(window.rowTable->item(0, 1)->text(), "Output voltage");
    EXPECT_EQ(window.selectedReport(), "/r/42.rpt");
    // The report is gone: said, not opened.
    EXPECT_THROW(window.openReportClicked(), std::runtime_error);
}

} // namespace
