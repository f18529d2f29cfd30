// The SCPI server's options: --listen [ADDR:]PORT turns it on in the window
// or with --serve; the station file's [Remote] Listen= does when --listen is
// not given.
#pragma once

#include "listenaddress.h"

#include <QString>

#include <optional>

class QCommandLineParser;

// Adds --serve and --listen to a parser.
void addRemoteOptions(QCommandLineParser& parser);

// Where the server listens: --listen's value when given (OptionText), else
// the station file's (StationText). Nullopt with Error empty when neither
// asks for a server; nullopt with Error saying what is wrong when the one
// that counts cannot be listened on.
std::optional<ListenAddress> remoteListenAddress(const QString& optionText,
                                                 const QString& stationText, QString* error);

// The program's own commands of the socket, for --help.
QString remoteCommandsHelp();
