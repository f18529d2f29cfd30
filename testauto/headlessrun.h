// The headless test runner for production test stations:
//   tez-control --run-test FILE.tst [--report FILE.rpt] [--junit FILE.xml]
//               [--connect-timeout S] [--max-time S] [--station FILE]
// checks everything it can before touching the unit (the test file, the
// settings file, the report paths, the GPIB driver when needed), opens the
// configured channel, runs the test with the test window's engine and no
// window (prompts take their proposed value, "PAUSE" steps go straight on),
// writes the report, prints one line per result row and a summary.
//
// The station file (--station, else the per-user station.ini) sets the
// limits every source command is checked against, before the run for the
// steps that write their value out and as they go for the others, and the
// safe state: sent at once when a run is cut short, and written by a guard
// process over a serial link should the program die mid-run.
//
// Exit codes: 0 every result passed, 1 a result is marked "Error!" (hidden
// ones and unanswered queries included), 2 the test could not be run or was
// cut short (lost connection, time limit, SIGINT/SIGTERM, a station limit
// crossed, report not written) or the command line is wrong; the reason
// goes to stderr.
#pragma once

#include "session.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;
class QTextStream;

constexpr int HEADLESS_PASSED = 0;
constexpr int HEADLESS_FAILED = 1;
constexpr int HEADLESS_NOT_RUN = 2;

struct HeadlessOptions {
    QString testFile;
    // Empty: unit name, "-", serial number and ".rpt" in the report folder.
    QString reportFile;
    // Empty: no JUnit XML report.
    QString junitFile;
    // How long the source may take to answer the identification query.
    int connectTimeoutS = 5;
    // 0: no limit.
    int maxTimeS = 0;
    // The program passes the file the window would read (settingslocation.h).
    QString settingsFile = QStringLiteral("TEZCON.cfg");
    // Empty: the per-user station.ini, none there meaning no limits. A file
    // named here must be there.
    QString stationFile;
    // Empty: guardProgramPath().
    QString guardProgram;
};

// Loads the settings file into Session (none: the defaults, a note on
// Err), opens the configured link and asks the source who it is: the
// trimmed identification answer. Raises std::runtime_error saying why when
// the source cannot be reached.
QString connectSource(Session& session, const QString& settingsFile, int connectTimeoutS,
                      QTextStream& err);

// Seconds from a parsed option: a whole number from Lowest to Highest, else
// false with Error saying so.
bool secondsOption(const QCommandLineParser& parser, const char* name, int lowest, int highest,
                   int& value, QString& error);
constexpr int MAX_CONNECT_TIMEOUT_S = 3600;

// Adds the runner's options to a parser, so the program's --help documents them.
void addHeadlessRunOptions(QCommandLineParser& parser);
// The runner's options from a parser that has parsed the command line;
// false with Error set when a value is missing, no number or out of range.
bool headlessOptionsFrom(const QCommandLineParser& parser, HeadlessOptions& options,
                         QString& error);

// Runs the test; needs a QCoreApplication. Reports go to Out, reasons for
// not running to Err.
int runTestHeadless(const HeadlessOptions& options, QTextStream& out, QTextStream& err);

// The program's entry for a headless run: a console application (no
// display needed) and the run. Parser has parsed the command line.
int headlessRunMain(int argc, char** argv, const QCommandLineParser& parser);
