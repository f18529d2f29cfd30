/*
 * Defines the SCPI server's command-line options, picks the address it listens on and lists its
 * own commands for the help text. The option and the station file pass through the same parser,
 * and the error's first words tell the operator which of the two to correct.
 */
#include "remoteoptions.h"

#include "remoterequest.h"

#include <QCommandLineParser>

void addRemoteOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        "serve",
        "Serve the source to scripts without a window: connect and poll as --record "
        "does, with no file, and answer SCPI clients on the --listen address (or the "
        "station file's [Remote] Listen=) until Ctrl-C, SIGTERM or SIGHUP (exit 0); exit 2 "
        "when the station file cannot be used, the source cannot be reached at the "
        "start or nothing can be listened on."));
    // The value name at the end makes --listen take a value; --serve has none and is a plain flag.
    parser.addOption(QCommandLineOption(
        "listen",
        QStringLiteral("With the window or --serve: answer SCPI clients (VISA's "
                       "TCPIP0::127.0.0.1::PORT::SOCKET) on [ADDR:]PORT, a loopback address "
                       "only (default 127.0.0.1; %1 is the instruments' port; 0 lets the "
                       "system pick one). Only this program's user is served.")
            .arg(SCPI_RAW_PORT),
        "[ADDR:]PORT"));
}

std::optional<ListenAddress> remoteListenAddress(const QString& optionText,
                                                 const QString& stationText, QString* error) {
    // Cleared first, so that nullopt with an empty error can only mean that no server was asked
    // for.
    if (error)
        error->clear();
    // A given option settles the matter: when it is wrong its error is returned, and the station
    // file's address is not used in its place.
    if (!optionText.isEmpty()) {
        QString why;
        const auto address = parseListenAddress(optionText, &why);
        if (!address && error)
            *error = QStringLiteral("--listen: %1").arg(why);
        return address;
    }
    if (stationText.isEmpty())
        return std::nullopt;
    QString why;
    const auto address = parseListenAddress(stationText, &why);
    if (!address && error)
        *error = QStringLiteral("The station file's [Remote] Listen=: %1").arg(why);
    return address;
}

QString remoteCommandsHelp() {
    QString text = QStringLiteral(
        "SCPI socket (--listen, --serve; one line each, LF-terminated): the source's own\n"
        "lines go to the source (a query answered to its client only); the program's own:\n");
    // Two blanks between commands, as a parameter follows its command after one.
    QString line;
    for (const QString& header : ownCommandHeaders()) {
        // Counts the two blanks as well: a line of 70 takes a header of 8 (80 in all), but one of
        // 9 makes 81 and begins a new line. The empty-line test stops an overlong header from
        // putting out a blank line first.
        if (!line.isEmpty() && line.size() + header.size() + 2 > 80) {
            text += line + QLatin1Char('\n');
            line.clear();
        }
        line += QStringLiteral("  ") + header;
    }
    // The loop puts out a line only when the next header does not fit, so the last one is still
    // waiting here.
    return text + line + QLatin1Char('\n');
}
