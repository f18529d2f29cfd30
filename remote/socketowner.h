// Who a loopback TCP peer runs as. TCP carries no credentials, but both ends
// of a loopback connection are sockets of this machine, so the kernel's
// socket table (/proc/net/tcp, /proc/net/tcp6) lists the peer's socket with
// the user that owns it: its local end is our remote end and the other way
// round.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

struct SocketEnd {
    QHostAddress address;
    quint16 port = 0;
};

// The owner (uid) of the socket in Table (the text of /proc/net/tcp or
// tcp6) whose local end is Local and whose remote end is Remote; nullopt
// when the table has no such live socket. IPv4 and IPv4-mapped IPv6
// addresses are the same address here.
std::optional<uint> socketOwnerInTable(const QByteArray& table, const SocketEnd& local,
                                       const SocketEnd& remote);

// The owner of the peer's socket of our connection from Us to Peer, read
// from ProcNet's tcp and tcp6 tables; nullopt when neither lists it (the
// peer has gone, or is not on this machine).
std::optional<uint> loopbackPeerOwner(const SocketEnd& peer, const SocketEnd& us,
                                      const QString& procNet = QStringLiteral("/proc/net"));
