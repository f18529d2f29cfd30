// What the history's tests share: runs with known fields, a folder for the
// file, the command-line modes run into strings, and a small line data set
// whose figures are known.
#pragma once

#include "historycommands.h"
#include "runhistory.h"
#include "station.h"
#include "stationkey.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

inline QDateTime utc(const char* text) {
    return historyTimeFrom(QString::fromLatin1(text));
}

inline RunStart startOf(const QString& serial, const char* started,
                        const QString& unit = "TEZ-1500", const QString& station = "bench-1") {
    RunStart start;
    start.uuid = newRunUuid();
    start.started = utc(started);
    start.station = station;
    start.reporter = "Korvan";
    start.unit = unit;
    start.serial = serial;
    start.testFile = "/tests/acceptance.tst";
    start.testFileSha256 = sha256Hex("steps");
    start.programVersion = "3.06";
    start.identification = "TEZ,TEZ-1500-PS,123,1.2";
    start.sourceModel = "TEZ-1500-PS";
    return start;
}

inline RunEnd endOf(const char* finished, const QString& verdict, const QString& report = QString(),
                    const QByteArray& reportBytes = {}) {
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

inline HistoryRow row(const QString& step, const QString& comment, const QString& lower,
                      const QString& result, const QString& upper, const QString& mark = "",
                      const QString& unit = "V") {
    return HistoryRow{step, comment, lower, result, upper, mark, unit, {}, {}, {}};
}

inline const HistoryRow ROW1 = row(" 1", "Output voltage", "225.000", "230.100", "235.000");
inline const HistoryRow ROW2 = row(" 2", "Current", "0.000", "9.900", "5.000", "Error!", "A");

inline std::int64_t record(RunHistory& history, const RunStart& start, const RunEnd& end,
                           const QList<HistoryRow>& rows = {ROW1, ROW2}) {
    const std::int64_t run = history.beginRun(start);
    for (int index = 0; index < rows.size(); ++index)
        history.appendRow(run, index + 1, rows[index]);
    history.finishRun(run, end);
    return run;
}

inline void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": "
                                 << query.lastError().text().toStdString();
}

// Two stations over two days, whose figures are worked out by hand:
//   bench-A 2026-12-14: U-1 passes; U-2 fails, then passes (a retest); U-3
//   is cut short. bench-B 2026-12-15: U-2 passes a third time (a retest),
//   U-4 and U-5 pass. Step 3's voltage is 229, 230, 231 V on bench-A and
//   230, 234, 232 V on bench-B against 225..235 V; one more step 3 had no
//   answer and one an unreadable one, which count as no result.
inline void recordLineDataSet(RunHistory& history) {
    struct Run {
        const char* serial;
        const char* started;
        const char* station;
        const char* verdict;
        const char* result; // step 3
    };
    const Run runs[] = {
        {"U-1", "2026-12-14T08:00:00.000Z", "bench-A", "PASSED", "229.000"},
        {"U-2", "2026-12-14T09:00:00.000Z", "bench-A", "FAILED", "no answer"},
        {"U-2", "2026-12-14T10:00:00.000Z", "bench-A", "PASSED", "230.000"},
        {"U-3", "2026-12-14T11:00:00.000Z", "bench-A", "ABORTED", "231.000"},
        {"U-2", "2026-12-15T08:00:00.000Z", "bench-B", "PASSED", "230.000"},
        {"U-4", "2026-12-15T09:00:00.000Z", "bench-B", "PASSED", "234.000"},
        {"U-5", "2026-12-15T10:00:00.000Z", "bench-B", "PASSED", "232.000"},
    };
    for (const Run& r : runs) {
        RunStart start = startOf(r.serial, r.started, "TEZ-1500", r.station);
        const QDateTime finished = start.started.addSecs(60);
        RunEnd end = endOf("2026-12-14T00:00:00.000Z", r.verdict);
        end.finished = finished;
        record(history, start, end,
               {row(" 1", "set", "", "", ""),
                row(" 3", "Output voltage", "225.000", r.result, "235.000"),
                row(" 4", "Frequency", "49.900", "not a number: 'x'", "50.100")});
    }
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Runs a command-line mode; its output lands in out and err.
    int command(const std::function<int(QTextStream&, QTextStream&)>& mode) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return mode(outStream, errStream);
    }
    int verifyHistoryOf(const HistoryPlace& at) {
        return command([&](QTextStream& o, QTextStream& e) { return verifyHistory(at, o, e); });
    }
    int verifyReportOf(const HistoryPlace& at, const QString& report) {
        return command(
            [&](QTextStream& o, QTextStream& e) { return verifyReport(at, report, o, e); });
    }

    QTemporaryDir dir;
    QString file = dir.filePath("data/tez-control/history.sqlite");
    HistoryPlace place = localHistoryPlace(file);
    QString out;
    QString err;
};
