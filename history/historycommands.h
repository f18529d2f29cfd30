// The history's command-line modes, answered without a window:
//   tez-control --history SERIAL      that serial number's runs as CSV,
//                                     newest first, this station's and (with
//                                     a server) the line's, each marked sent,
//                                     pending or local; exit 0 (also none),
//                                     2 error
//   tez-control --verify FILE.rpt     0: a run recorded these bytes (named)
//                                     and its record is in a chain that
//                                     checks out, 1: they differ, no run
//                                     recorded them, or the chain does not
//                                     check out, 2: error
//   tez-control --verify-history      0: the chain checks out (with a server:
//                                     against its head there too), 1: it
//                                     names what does not, 2: error; the
//                                     last line is the chain's head
//   tez-control --yield [--since DATE] [--station NAME]
//                                     first-pass yield, retests and runs per
//                                     station and day as CSV; 0, 2 error
//   tez-control --cpk STEP [--since DATE]
//                                     mean, deviation and Cpk of a step's
//                                     results as CSV; 0, 2 error
//   tez-control --station-key         the station's public key; 0, 2 error
// --local takes the line figures from this station's file even when the
// station names a server.
#pragma once

#include "station.h"

#include <QDate>
#include <QString>

class QCommandLineParser;
class QTextStream;
struct CpkQuery;
struct YieldQuery;

constexpr int HISTORY_OK = 0;
constexpr int HISTORY_MISMATCH = 1;
constexpr int HISTORY_ERROR = 2;

void addHistoryOptions(QCommandLineParser& parser);
// True when the command line asks for one of the modes above.
bool isHistoryCommand(int argc, char** argv);
// The options the modes take, for the command line's checks.
QStringList historyOptionNames();
// Needs a QCoreApplication; Parser has parsed the command line.
int historyCommandMain(int argc, char** argv, const QCommandLineParser& parser);

// The modes on a given place.
int printHistory(const HistoryPlace& place, const QString& serial, QTextStream& out,
                 QTextStream& err);
int verifyReport(const HistoryPlace& place, const QString& reportFile, QTextStream& out,
                 QTextStream& err);
int verifyHistory(const HistoryPlace& place, QTextStream& out, QTextStream& err);
int printYield(const HistoryPlace& place, const YieldQuery& query, bool localOnly, QTextStream& out,
               QTextStream& err);
int printCpk(const HistoryPlace& place, const CpkQuery& query, bool localOnly, QTextStream& out,
             QTextStream& err);
int printStationKey(const HistoryPlace& place, QTextStream& out, QTextStream& err);
