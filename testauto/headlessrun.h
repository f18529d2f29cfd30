// The headless test runner for production test stations:
//   tez-control --run-test FILE.tst [--report FILE.rpt] [--connect-timeout S]
// loads the settings file and the test, opens the configured channel, runs
// the test with the test window's engine and no window (prompts take their
// proposed value, "PAUSE" steps go straight on), writes the report, prints
// one line per result row and a summary.
//
// Exit codes: 0 no result row is marked "Error!", 1 one is, 2 the test could
// not be run (the reason goes to stderr).
#pragma once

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
    // How long the source may take to answer the identification query.
    int connectTimeoutS = 5;
    // The program passes the file the window would read (settingslocation.h).
    QString settingsFile = QStringLiteral("TEZCON.cfg");
};

// Adds --run-test, --report and --connect-timeout to a parser, so the
// program's --help documents them.
void addHeadlessRunOptions(QCommandLineParser& parser);
// True when the command line asks for a headless run.
bool isHeadlessRun(int argc, char** argv);

// Runs the test; needs a QCoreApplication. Reports go to Out, reasons for
// not running to Err.
int runTestHeadless(const HeadlessOptions& options, QTextStream& out, QTextStream& err);

// The program's entry for a headless run: a console application (no
// display needed), the command line, the run.
int headlessRunMain(int argc, char** argv);
