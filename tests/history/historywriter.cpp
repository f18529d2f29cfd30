// A station program of its own, writing to a history as the recorder does:
// records COUNT runs of ROWS rows each into FILE through the background
// writer, tagged with NAME as the station, as fast as it can; with SERVER
// (and the signing key KEY) it then waits until all are on the server. Two
// of these at once show that concurrent stations lose no run.
//   history_writer FILE NAME COUNT ROWS [SERVER KEY]
#include "historywriter.h"
#include "stationkey.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: history_writer FILE NAME COUNT ROWS [SERVER KEY]\n");
        return 2;
    }
    HistoryPlace place;
    place.file = QString::fromLocal8Bit(argv[1]);
    place.keyFile = argc == 7 ? QString::fromLocal8Bit(argv[6]) : defaultStationKeyFile();
    place.server = argc == 7 ? QString::fromLocal8Bit(argv[5]) : QString();
    const QString station = QString::fromLocal8Bit(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    const int rows = QByteArray(argv[4]).toInt();
    std::atomic<bool> failed{false};
    HistoryWriter writer(place, station);
    writer.onFailure = [&failed](const QString&, const QString& why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        failed = true;
    };
    writer.start();
    for (int number = 0; number < count; ++number) {
        RunStart start;
        start.uuid = newRunUuid();
        start.started = QDateTime::currentDateTimeUtc();
        start.station = station;
        start.unit = QStringLiteral("TEZ-1500");
        start.serial = QStringLiteral("%1-%2").arg(station).arg(number);
        writer.beginRun(start);
        for (int row = 1; row <= rows; ++row)
            writer.appendRow(
                start.uuid, row,
                HistoryRow{QString::number(row), "c", "1", "2", "3", "", "V", {}, {}, {}});
        RunEnd end;
        end.finished = QDateTime::currentDateTimeUtc();
        end.verdict = QStringLiteral("PASSED");
        writer.finishRun(start.uuid, end);
    }
    if (!writer.flushToServer(120000)) {
        std::fprintf(stderr, "not all sent: %s\n", qPrintable(writer.serverProblem()));
        return 1;
    }
    return failed ? 1 : 0;
}
