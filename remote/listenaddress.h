// Where the SCPI server listens: "[ADDR:]PORT" from --listen or the station
// file's [Remote] Listen=. Loopback only: a script on this machine may drive
// the source, nobody on the network may.
#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

struct ListenAddress {
    QHostAddress address{QHostAddress::LocalHost};
    // 0: a free port the system picks (tests), told once listening.
    quint16 port = 0;

    // "127.0.0.1:5025", "[::1]:5025".
    QString text() const;
};

// The SCPI port instruments listen on.
constexpr quint16 SCPI_RAW_PORT = 5025;

// Parses "5025", "127.0.0.1:5025", "localhost:5025", "[::1]:5025" or
// "::1:5025"'s bracketed form. Anything but a loopback address or a port
// out of range gives nullopt and the reason in Error.
std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error);
