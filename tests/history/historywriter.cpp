// A second program writing to the same history: records COUNT runs of
// ROWS rows each into FILE, tagged with NAME as the station, as fast as it
// can. Two of these at once show that concurrent writers lose no run.
//   history_writer FILE NAME COUNT ROWS
#include "runhistory.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_writer FILE NAME COUNT ROWS\n");
        return 2;
    }
    const QString station = QString::fromLocal8Bit(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    const int rows = QByteArray(argv[4]).toInt();
    try {
        RunHistory history(QString::fromLocal8Bit(argv[1]));
        for (int number = 0; number < count; ++number) {
            RunStart start;
            start.started = QDateTime::currentDateTimeUtc();
            start.station = station;
            start.serial = QStringLiteral("%1-%2").arg(station).arg(number);
            const std::int64_t run = history.beginRun(start);
            for (int row = 1; row <= rows; ++row)
                history.appendRow(run, row,
                                  HistoryRow{QString::number(row), "c", "1", "2", "3", ""});
            RunEnd end;
            end.finished = QDateTime::currentDateTimeUtc();
            end.verdict = QStringLiteral("PASSED");
            history.finishRun(run, end);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
