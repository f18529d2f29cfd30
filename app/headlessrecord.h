// Recording without a window, for burn-in stations:
//   tez-control --record FILE.csv [--duration S] [--interval S] [--max-gap S]
//               [--overwrite] [--connect-timeout S]
// connects as the headless test run does, polls through the same controller
// as the main window and writes the same CSV rows as the window's recording,
// with event rows for a lost and returned link, the output switched and
// setpoints changed.
//
// A lost link (an unplugged adapter, a source that stops answering) does not
// end the recording: the port is watched for, once a second, as the window
// watches it, and polling starts again when the source answers.
//
// Exit codes: 0 after --duration or on SIGINT/SIGTERM, with a complete file;
// 2 when the target is no regular file, the source cannot be reached at the
// start, the link is not back within --max-gap, the file cannot be written
// (every row written so far stays), or no measurement row was recorded in
// the whole run; the reason goes to stderr.
#pragma once

#include "clock.h"
#include "csvrecorder.h"
#include "readbackevents.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QCommandLineParser;
class QTextStream;
class SourceController;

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

// One recording without a window over a controller: the file, its rows and
// events, and when it is to end. recordHeadless runs it in an event loop;
// tests drive the controller and the clock themselves.
class HeadlessRecorder {
public:
    HeadlessRecorder(const RecordOptions& options, QTextStream& out, QTextStream& err);
    ~HeadlessRecorder();
    HeadlessRecorder(const HeadlessRecorder&) = delete;
    HeadlessRecorder& operator=(const HeadlessRecorder&) = delete;

    // Before the source is touched: whether the target can take a
    // recording (its reason on Err when not), and the free name to use.
    bool takeTarget();
    // Connects through Controller (which must outlive this recording) and
    // records what its model reads; a lost link is waited for.
    void start(SourceController& controller);
    // The same on a controller that is connected already (a recording a
    // script asks for).
    void attach(SourceController& controller);
    // The recording is to end: the duration is over, the link has stayed
    // lost longer than the maximum gap, or the file failed.
    bool due();
    // Disconnects (unless not DisconnectSource), closes the file, says how
    // many rows it holds; the exit code (2 with the reason on Err when it
    // failed or holds no measurement row).
    int finish(bool disconnectSource = true);
    const QString& file() const { return file_; }
    const CsvRecorder& recorder() const { return recorder_; }

private:
    QString timeText() const;
    void fail(const QString& reason);
    void startFile();
    void event(const QString& text);

    const RecordOptions& options_;
    QTextStream& out_;
    QTextStream& err_;
    SourceController* controller_ = nullptr;
    const Clock* clock_ = &systemClock();
    QString file_;
    CsvRecorder recorder_;
    ReadBackEvents events_;
    std::vector<std::pair<QDateTime, QString>> earlyEvents_;
    QString failure_;
    bool fileTried_ = false;
    bool up_ = true;
    std::int64_t lostAtMs_ = 0;
    std::int64_t startMs_ = 0;
    // What the model and the controller tell is heard through this; it
    // goes first, so nothing reaches a half-destroyed recording.
    QObject context_;
};

// Adds --record, --duration, --interval, --max-gap and --overwrite to a
// parser (--connect-timeout comes with the headless run's options).
void addRecordOptions(QCommandLineParser& parser);

// Records until the duration is over, SIGINT, SIGTERM or SIGHUP comes,
// the link stays lost longer than the maximum gap or the file fails; needs a
// QCoreApplication. The rows' times, the duration and the gap are read from
// Clock.
int recordHeadless(const RecordOptions& options, QTextStream& out, QTextStream& err,
                   const Clock& clock = systemClock());

// The recording's options from a parser that has parsed the command line;
// false with Error set when a value is missing, no number or out of range.
bool recordOptionsFrom(const QCommandLineParser& parser, RecordOptions& options, QString& error);

// The program's entry for --record: a console application, SIGINT and
// SIGTERM end the recording cleanly. Parser has parsed the command line.
int headlessRecordMain(int argc, char** argv, const QCommandLineParser& parser);
