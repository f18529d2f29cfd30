// Recording without a window, for burn-in stations:
//   tez-control --record FILE.csv [--duration S] [--connect-timeout S]
// connects as the headless test run does, polls with the main window's
// cycle and writes the same CSV rows as the window's recording.
//
// Exit codes: 0 after S seconds or on SIGINT/SIGTERM, with a complete file;
// 2 when the source cannot be reached, the connection is lost or the file
// cannot be written (every row written so far stays; the reason goes to
// stderr).
#pragma once

#include "clock.h"

#include <QString>

class QCommandLineParser;
class QTextStream;

constexpr int RECORD_DONE = 0;
constexpr int RECORD_FAILED = 2;
// A year of recording; more would overflow the clock's milliseconds.
constexpr int MAX_RECORD_DURATION_S = 366 * 24 * 3600;

struct RecordOptions {
    QString file;
    // 0: until stopped by a signal or a lost connection.
    int durationS = 0;
    int connectTimeoutS = 5;
    QString settingsFile = QStringLiteral("TEZCON.cfg");
};

// Adds --record and --duration to a parser (--connect-timeout comes with the
// headless run's options).
void addRecordOptions(QCommandLineParser& parser);

// Records until the duration is over, a stop is requested (requestRecordStop)
// or the connection is lost; needs a QCoreApplication. The rows' times and the
// duration are read from Clock.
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
