// Recording without a window, for burn-in stations:
//   tez-control --record FILE.csv [--duration S] [--interval S] [--max-gap S]
//               [--overwrite] [--connect-timeout S]
// connects as the headless test run does, polls with the main window's
// cycle and writes the same CSV rows as the window's recording, with event
// rows for a lost and returned link, the output switched and setpoints
// changed.
//
// A lost link (an unplugged adapter, a source that stops answering) does not
// end the recording: the port is watched for, once a second, as the window
// watches it, and polling starts again when the source answers.
//
// Exit codes: 0 after --duration or on SIGINT/SIGTERM, with a complete file;
// 2 when the target is no regular file, the source cannot be reached at the
// start, the link is not back within --max-gap, or the file cannot be
// written (every row written so far stays; the reason goes to stderr).
#pragma once

#include "clock.h"

#include <QString>

class QCommandLineParser;
class QTextStream;

constexpr int RECORD_DONE = 0;
constexpr int RECORD_FAILED = 2;
// A year of recording; more would overflow the clock's milliseconds.
constexpr int MAX_RECORD_DURATION_S = 366 * 24 * 3600;
// A day between rows at most.
constexpr int MAX_RECORD_INTERVAL_S = 24 * 3600;

struct RecordOptions {
    QString file;
    // 0: until stopped by a signal (or a gap longer than maxGapS).
    int durationS = 0;
    int connectTimeoutS = 5;
    // How long the link may stay lost; 0: wait for ever.
    int maxGapS = 0;
    // At most one measurement row per intervalS seconds; 0: every cycle.
    int intervalS = 0;
    // Replace an existing file instead of adding "_1", "_2", ...
    bool overwrite = false;
    QString settingsFile = QStringLiteral("TEZCON.cfg");
};

// Adds --record, --duration, --interval, --max-gap and --overwrite to a
// parser (--connect-timeout comes with the headless run's options).
void addRecordOptions(QCommandLineParser& parser);

// Records until the duration is over, a stop is requested (requestRecordStop),
// the link stays lost longer than the maximum gap or the file fails; needs a
// QCoreApplication. The rows' times, the duration and the gap are read from
// Clock.
int recordHeadless(const RecordOptions& options, QTextStream& out, QTextStream& err,
                   const Clock& clock = systemClock());
// Safe to call from a signal handler: the recording ends at its next tick.
void requestRecordStop();

// The recording's options from a parser that has parsed the command line;
// false with Error set when a value is missing, no number or out of range.
bool recordOptionsFrom(const QCommandLineParser& parser, RecordOptions& options, QString& error);

// The program's entry for --record: a console application, SIGINT and
// SIGTERM end the recording cleanly. Parser has parsed the command line.
int headlessRecordMain(int argc, char** argv, const QCommandLineParser& parser);
