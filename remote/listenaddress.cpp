/*
 * Turns a listen address typed by the user into a loopback address and port, and back into text.
 * The parser splits host from port, checks the port, then the host, and stops at the first fault.
 * A refusal goes through one helper, which accepts a null error pointer; on success the error text
 * is left untouched.
 */
#include "listenaddress.h"

namespace {

std::optional<ListenAddress> refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

QString ListenAddress::text() const {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error) {
    const QString trimmed = text.trimmed();
    QString host;
    QString portText = trimmed;
    if (trimmed.startsWith(QLatin1Char('['))) {
        // For "[::1]:5025" close is 4, so the host is the 3 characters from index 1 and the port
        // starts at index 6.
        const int close = trimmed.indexOf(QLatin1String("]:"));
        if (close < 0)
            return refuse(error, QStringLiteral("'%1' is not [ADDR]:PORT").arg(trimmed));
        host = trimmed.mid(1, close - 1);
        portText = trimmed.mid(close + 2);
    } else if (const int colon = trimmed.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = trimmed.left(colon);
        portText = trimmed.mid(colon + 1);
        // The split is at the last colon, so "::1:5025" leaves "::1" here and is refused as
        // ambiguous.
        if (host.contains(QLatin1Char(':')))
            return refuse(error,
                          QStringLiteral("'%1': an IPv6 address goes in brackets, as [::1]:5025")
                              .arg(trimmed));
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        return refuse(error,
                      QStringLiteral("'%1' is not a port number (0 to 65535)").arg(portText));

    ListenAddress listen;
    listen.port = static_cast<quint16>(port);
    // "5025", ":5025" and "localhost:5025" keep the default IPv4 loopback; no name is looked up.
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return listen;
    QHostAddress address;
    if (!address.setAddress(host))
        return refuse(error, QStringLiteral("'%1' is not an IP address").arg(host));
    if (!address.isLoopback())
        return refuse(error, QStringLiteral("%1 is not a loopback address: the SCPI server "
                                            "serves this machine only (127.0.0.1 or ::1)")
                                 .arg(host));
    listen.address = address;
    return listen;
}
