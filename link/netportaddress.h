// The address of a serial port across the network, as a port-directory
// entry names it: rfc2217://HOST:PORT (Telnet with the COM-PORT option,
// which carries the line settings) or socket://HOST:PORT (raw TCP, which
// carries none).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct NetPortAddress {
    enum class Kind { Rfc2217, RawTcp };
    Kind kind = Kind::Rfc2217;
    // A host name or an IP address; an IPv6 address without its brackets.
    QString host;
    std::uint16_t port = 0;

    // "rfc2217://portserver-3:2001"
    QString url() const;
    // "portserver-3:2001", "[fe80::1]:2001"
    QString hostAndPort() const;
    // "RFC 2217" or "raw TCP"
    QString kindText() const;

    bool operator==(const NetPortAddress& other) const {
        return kind == other.kind && host == other.host && port == other.port;
    }
    bool operator!=(const NetPortAddress& other) const { return !(*this == other); }
};

// Whether Text names a network port by its scheme (it may still be
// malformed); a device path does not.
bool isNetPortUrl(const QString& text);

// The address Text names; empty with the reason in WhyNot when it is no
// well-formed network port URL. Only a host name, an IPv4 address or a
// bracketed IPv6 address and a port number 1 to 65535 are accepted: no user,
// path or query, nothing a resolver could read as something else.
std::optional<NetPortAddress> parseNetPortUrl(const QString& text, QString* whyNot = nullptr);
