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

struct THeadlessOptions {
    QString TestFile;
    // Empty: unit name, "-", serial number and ".rpt" in the report folder.
    QString ReportFile;
    // How long the source may take to answer the identification query.
    int ConnectTimeoutS = 5;
    QString SettingsFile = QStringLiteral("TEZCON.cfg");
};

// Adds --run-test, --report and --connect-timeout to a parser, so the
// program's --help documents them.
void AddHeadlessRunOptions(QCommandLineParser& Parser);
// True when the command line asks for a headless run.
bool IsHeadlessRun(int argc, char** argv);

// Runs the test; needs a QCoreApplication. Reports go to Out, reasons for
// not running to Err.
int RunTestHeadless(const THeadlessOptions& Options, QTextStream& Out, QTextStream& Err);

// The program's entry for a headless run: a console application (no
// display needed), the command line, the run.
int HeadlessRunMain(int argc, char** argv);
