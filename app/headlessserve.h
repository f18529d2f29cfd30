// Serving the source to scripts without a window:
//   tez-control --serve [--listen [ADDR:]PORT] [--connect-timeout S]
// connects as --record does, polls through the same controller as the
// window, and answers SCPI clients on the loopback address of --listen (or
// the station file's [Remote] Listen=) until SIGINT or SIGTERM. A lost link
// is waited for and connected again; scripts meanwhile get its state.
//
// Exit codes: 0 after SIGINT/SIGTERM; 2 when nothing asks for a server or
// the address cannot be listened on, the station file cannot be used, or the
// source cannot be reached at the start (the reason goes to stderr).
#pragma once

#include <QString>

class QCommandLineParser;
class QTextStream;

constexpr int SERVE_DONE = 0;
constexpr int SERVE_FAILED = 2;

struct ServeOptions {
    // --listen's value; empty: the station file's.
    QString listen;
    int connectTimeoutS = 5;
    QString settingsFile = QStringLiteral("TEZCON.cfg");
    // Empty: the per-user station file.
    QString stationFile;
};

// Serves until requestServeStop(); needs a QCoreApplication. "Listening on
// ADDR:PORT" goes to Out once clients can connect.
int serveHeadless(const ServeOptions& options, QTextStream& out, QTextStream& err);
// Safe to call from a signal handler: the server ends within 100 ms.
void requestServeStop();

// The program's entry for --serve: a console application; SIGINT, SIGTERM
// and SIGHUP end it. Parser has parsed the command line.
int headlessServeMain(int argc, char** argv, const QCommandLineParser& parser);
