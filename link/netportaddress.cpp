/*
 * Turns the text of a network port address into a NetPortAddress and back. parseNetPortUrl() goes
 * by the scheme first, then splits host from port and checks each, leaving at the first failure
 * with a reason that can be shown to the user. url() puts an accepted address together again, so
 * that its text parses to an equal one. Nothing here looks a name up or connects.
 */
#include "netportaddress.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace {

const QString RFC2217_SCHEME = QStringLiteral("rfc2217://");
const QString SOCKET_SCHEME = QStringLiteral("socket://");

// Split keeps empty parts, so "a..b" and a name with a trailing dot are refused. An IPv4 address
// passes as four labels of digits.
bool validHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                            (u >= '0' && u <= '9') || u == '-';
            if (!ok)
                return false;
        }
    }
    return true;
}

} // namespace

QString NetPortAddress::url() const {
    return (kind == Kind::Rfc2217 ? RFC2217_SCHEME : SOCKET_SCHEME) + hostAndPort();
}

QString NetPortAddress::hostAndPort() const {
    // Without the brackets the colons of an IPv6 address would run into the one before the port.
    const QString shownHost = host.contains(QLatin1Char(':')) ? '[' + host + ']' : host;
    return shownHost + ':' + QString::number(port);
}

QString NetPortAddress::kindText() const {
    return kind == Kind::Rfc2217 ? QStringLiteral("RFC 2217") : QStringLiteral("raw TCP");
}

bool isNetPortUrl(const QString& text) {
    return text.startsWith(RFC2217_SCHEME) || text.startsWith(SOCKET_SCHEME);
}

std::optional<NetPortAddress> parseNetPortUrl(const QString& text, QString* whyNot) {
    const auto fail = [&](const QString& why) -> std::optional<NetPortAddress> {
        if (whyNot)
            *whyNot = why;
        return std::nullopt;
    };
    NetPortAddress address;
    QString rest;
    if (text.startsWith(RFC2217_SCHEME)) {
        address.kind = NetPortAddress::Kind::Rfc2217;
        rest = text.mid(RFC2217_SCHEME.size());
    } else if (text.startsWith(SOCKET_SCHEME)) {
        address.kind = NetPortAddress::Kind::RawTcp;
        rest = text.mid(SOCKET_SCHEME.size());
    } else {
        return fail(QStringLiteral("\"%1\" is no rfc2217:// or socket:// address").arg(text));
    }
    const QString form =
        QStringLiteral(" (the form is %1HOST:PORT)")
            .arg(address.kind == NetPortAddress::Kind::Rfc2217 ? RFC2217_SCHEME : SOCKET_SCHEME);
    QString portText;
    // Brackets are looked for first because an IPv6 address has colons of its own. In
    // "[fe80::1]:2001" the bracket closes at index 8, so the host is the 7 characters from 1 and
    // the port starts at 10.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        const QHostAddress literal(rest.mid(1, close - 1));
        if (close < 0 || literal.protocol() != QAbstractSocket::IPv6Protocol ||
            rest.mid(close + 1, 1) != QLatin1String(":"))
            return fail("\"" + text + "\" has no valid IPv6 address and port" + form);
        address.host = rest.mid(1, close - 1);
        portText = rest.mid(close + 2);
    } else {
        // An IPv6 address without brackets fails here: "fe80::1:2001" splits into "fe80::1" and
        // "2001", and validHostName() refuses the colons.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return fail("\"" + text + "\" names no port number" + form);
        address.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (!validHostName(address.host))
            return fail("\"" + text + "\" has no valid host name" + form);
    }
    bool number = false;
    const uint port = portText.toUInt(&number);
    // toUInt() alone would also take a plus sign or surrounding blanks. The digit test refuses
    // these, and with them a path after the port, as in "2001/x".
    const bool digitsOnly =
        !portText.isEmpty() && std::all_of(portText.begin(), portText.end(),
                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!number || !digitsOnly || port < 1 || port > 65535)
        return fail("\"" + text + "\" has no port number from 1 to 65535" + form);
    // The range check above must come first: the cast would turn 65537 into 1.
    address.port = static_cast<std::uint16_t>(port);
    return address;
}
