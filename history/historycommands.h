// The history's command-line modes, answered without a window:
//   tez-control --history SERIAL      that serial number's runs as CSV,
//                                     newest first; exit 0 (also none), 2 error
//   tez-control --verify FILE.rpt     0: a run recorded these bytes (named),
//                                     1: they differ or no run recorded them,
//                                     2: error
//   tez-control --verify-history      0: the chain fits, 1: it names the first
//                                     record that does not, 2: error
#pragma once

#include <QString>

class QCommandLineParser;
class QTextStream;

constexpr int HISTORY_OK = 0;
constexpr int HISTORY_MISMATCH = 1;
constexpr int HISTORY_ERROR = 2;

void addHistoryOptions(QCommandLineParser& parser);
// True when the command line asks for one of the modes above.
bool isHistoryCommand(int argc, char** argv);
// Needs a QCoreApplication; Parser has parsed the command line.
int historyCommandMain(int argc, char** argv, const QCommandLineParser& parser);

// The modes on a given history file.
int printHistory(const QString& historyFile, const QString& serial, QTextStream& out,
                 QTextStream& err);
int verifyReport(const QString& historyFile, const QString& reportFile, QTextStream& out,
                 QTextStream& err);
int verifyHistory(const QString& historyFile, QTextStream& out, QTextStream& err);
