// Run history figures: a history of one million recorded runs (filled in
// one transaction), then the time of the --history query for one serial
// number in process and as a whole program start, then the cost a
// 200-row run's recording adds: its start, rows, report and close.
//
//   history_bench [runs]
#include "historycommands.h"
#include "historyrecorder.h"
#include "runhistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int RUNS_PER_SERIAL = 10;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

QString serialOf(int number) {
    return QStringLiteral("SN%1").arg(number, 8, 10, QLatin1Char('0'));
}

// Closed runs as the recorder leaves them, without rows, in one transaction.
void fill(RunHistory& history, int runs) {
    QSqlDatabase& db = history.database();
    QSqlQuery(db).exec("BEGIN IMMEDIATE");
    QSqlQuery insert(db);
    insert.prepare(
        "INSERT INTO runs (started, finished, station, reporter, unit, serial, test_file,"
        " test_file_sha256, program_version, identification, verdict, reason, exit_code,"
        " report_path, report_sha256, chain_seq, prev_hash, record_hash)"
        " VALUES (?, ?, 'bench-1', 'Korvan', 'TEZ-1500', ?, '/tests/acceptance.tst', ?, '3.06',"
        " 'TEZ,TEZ-1500-PS,123,1.2', 'PASSED', '', 0, ?, ?, ?, '', '')");
    const QString sha = sha256Hex("steps");
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-qint64(runs) * 60);
    const int serials = std::max(1, runs / RUNS_PER_SERIAL);
    for (int run = 0; run < runs; ++run) {
        const QDateTime started = base.addSecs(qint64(run) * 60);
        const QString serial = serialOf(run % serials);
        insert.addBindValue(historyTime(started));
        insert.addBindValue(historyTime(started.addSecs(45)));
        insert.addBindValue(serial);
        insert.addBindValue(sha);
        insert.addBindValue(QStringLiteral("/reports/TEZ-1500-%1.rpt").arg(serial));
        insert.addBindValue(sha);
        insert.addBindValue(run + 1);
        if (!insert.exec()) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(insert.lastError().text()));
            std::exit(1);
        }
    }
    QSqlQuery(db).exec("COMMIT");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion("3.06");
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    const QString file = historyFileName();

    QElapsedTimer timer;
    timer.start();
    {
        RunHistory history(file);
        fill(history, runs);
    }
    std::printf("history of %d runs filled in %.1f s\n", runs, timer.elapsed() / 1000.0);

    // The query in process: open, find, print the CSV.
    const int serials = std::max(1, runs / RUNS_PER_SERIAL);
    std::vector<double> query;
    for (int probe = 0; probe < 50; ++probe) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        timer.restart();
        printHistory(localHistoryPlace(file), serialOf((probe * 7919) % serials), outStream,
                     errStream);
        query.push_back(timer.nsecsElapsed() / 1e6);
        if (out.count('\n') != RUNS_PER_SERIAL + 1) {
            std::fprintf(stderr, "query found %lld lines\n",
                         static_cast<long long>(out.count('\n')));
            return 1;
        }
    }
    std::printf("--history SERIAL over %d runs, in process (open, query, CSV): median %.2f ms, "
                "max %.2f ms (target 50 ms)\n",
                runs, median(query), maximum(query));

    // The whole program, from its start to its exit.
    const QString program = QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control";
    std::vector<double> whole;
    for (int probe = 0; probe < 10; ++probe) {
        QProcess process;
        timer.restart();
        process.start(program, {"--history", serialOf((probe * 104729) % serials)});
        process.waitForFinished(30000);
        whole.push_back(timer.nsecsElapsed() / 1e6);
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "tez-control --history: %s\n",
                         process.readAllStandardError().constData());
            return 1;
        }
    }
    // The same program start without a history file, for proportion: what
    // starting the program alone costs on this machine.
    QTemporaryDir empty;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", empty.path());
    std::vector<double> bare;
    for (int probe = 0; probe < 10; ++probe) {
        QProcess process;
        process.setProcessEnvironment(environment);
        timer.restart();
        process.start(program, {"--history", "SN0"});
        process.waitForFinished(30000);
        bare.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("tez-control --history SERIAL, the whole program start to exit: median %.1f ms, "
                "max %.1f ms; the same start with no history file: median %.1f ms\n",
                median(whole), maximum(whole), median(bare));

    // Recording a 200-row run into this history, as the engine calls it.
    std::vector<double> record;
    std::vector<double> rowsOnly;
    std::vector<double> endOnly;
    double first = 0.0;
    {
        HistoryRecorder recorder(file);
        recorder.onFailure = [](const QString& why) {
            std::fprintf(stderr, "recording failed: %s\n", qPrintable(why));
            std::exit(1);
        };
        for (int repeat = 0; repeat < 21; ++repeat) {
            timer.restart();
            recorder.runStarted({"Korvan", "TEZ-1500", "BENCH", "15.12.26"});
            const double started = timer.nsecsElapsed() / 1e6;
            for (int row = 1; row <= 200; ++row)
                recorder.resultRowAdded(
                    row,
                    {QString::number(row), "Output voltage", "225.000", "230.100", "235.000", ""},
                    {});
            const double rowsDone = timer.nsecsElapsed() / 1e6;
            recorder.reportSaved(dir.filePath("r.rpt"), QByteArray(200 * 60, 'x'));
            recorder.runEnded(0, QString());
            const double ms = timer.nsecsElapsed() / 1e6;
            if (repeat == 0) {
                first = ms;
            } else {
                record.push_back(ms);
                rowsOnly.push_back(rowsDone - started);
                endOnly.push_back(ms - rowsDone);
            }
        }
    }
    std::printf("recording a 200-row run: median %.2f ms, max %.2f ms over 20 runs; the first "
                "run of a window, opening the history, %.2f ms (target < 20 ms)\n",
                median(record), maximum(record), first);
    std::printf("of which the 200 rows: median %.2f ms (%.3f ms a row, max %.2f ms), the close "
                "with its chain hash: median %.2f ms\n",
                median(rowsOnly), median(rowsOnly) / 200.0, maximum(rowsOnly), median(endOnly));
    return 0;
}
