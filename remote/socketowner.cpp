#include "socketowner.h"

#include <QFile>

#include <array>
#include <cstring>

namespace {

// Socket states that name no owner: a closed connection's time-wait entry
// and a handshake still in the listener's queue both show uid 0.
constexpr int TCP_TIME_WAIT = 0x06;
constexpr int TCP_NEW_SYN_RECV = 0x0C;

using Address16 = std::array<quint8, 16>;

Address16 asIPv6(const QHostAddress& address) {
    Address16 out{};
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        out[10] = out[11] = 0xFF;
        out[12] = static_cast<quint8>(v4 >> 24);
        out[13] = static_cast<quint8>(v4 >> 16);
        out[14] = static_cast<quint8>(v4 >> 8);
        out[15] = static_cast<quint8>(v4);
        return out;
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    std::memcpy(out.data(), v6.c, out.size());
    return out;
}

// "0100007F:13C5" (tcp) or 32 hex digits and a port (tcp6). The kernel
// prints each 32-bit word of the address as the number its network-order
// bytes make in this machine's byte order; the port is a plain number.
bool parseEnd(QByteArrayView text, Address16& address, quint16& port) {
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return false;
    bool ok = false;
    port = static_cast<quint16>(text.sliced(colon + 1).toUInt(&ok, 16));
    if (!ok)
        return false;
    std::array<quint8, 16> bytes{};
    for (qsizetype word = 0; word < colon / 8; ++word) {
        const quint32 value = text.sliced(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes.data() + word * 4, &value, 4);
    }
    if (colon == 8) {
        address = Address16{};
        address[10] = address[11] = 0xFF;
        std::memcpy(address.data() + 12, bytes.data(), 4);
    } else {
        address = bytes;
    }
    return true;
}

// The owner when Line is the table row of the socket Local -> Remote.
std::optional<uint> ownerOfRow(QByteArrayView line, const Address16& localAddress,
                               quint16 localPort, const Address16& remoteAddress,
                               quint16 remotePort) {
    // sl, local, remote, state, tx:rx, tr:when, retransmits, uid, ...
    std::array<QByteArrayView, 8> fields;
    std::size_t count = 0;
    qsizetype at = 0;
    while (count < fields.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const qsizetype start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\n')
            ++at;
        if (at == start)
            return std::nullopt;
        fields[count++] = line.sliced(start, at - start);
    }
    Address16 address;
    quint16 port = 0;
    if (!parseEnd(fields[1], address, port) || port != localPort || address != localAddress)
        return std::nullopt;
    if (!parseEnd(fields[2], address, port) || port != remotePort || address != remoteAddress)
        return std::nullopt;
    bool ok = false;
    const int state = fields[3].toInt(&ok, 16);
    if (!ok || state == TCP_TIME_WAIT || state == TCP_NEW_SYN_RECV)
        return std::nullopt;
    const uint uid = fields[7].toUInt(&ok);
    return ok ? std::optional<uint>(uid) : std::nullopt;
}

} // namespace

std::optional<uint> socketOwnerInTable(const QByteArray& table, const SocketEnd& local,
                                       const SocketEnd& remote) {
    const Address16 localAddress = asIPv6(local.address);
    const Address16 remoteAddress = asIPv6(remote.address);
    qsizetype start = table.indexOf('\n') + 1; // past the header
    while (start > 0 && start < table.size()) {
        qsizetype end = table.indexOf('\n', start);
        if (end < 0)
            end = table.size();
        if (const auto owner = ownerOfRow(QByteArrayView(table).sliced(start, end - start),
                                          localAddress, local.port, remoteAddress, remote.port))
            return owner;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<uint> loopbackPeerOwner(const SocketEnd& peer, const SocketEnd& us,
                                      const QString& procNet) {
    // The peer's own socket: its local end is the peer, its remote end us.
    for (const char* table : {"tcp", "tcp6"}) {
        QFile file(procNet + QLatin1Char('/') + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The table's size reads as 0 until it is read through.
        if (const auto owner = socketOwnerInTable(file.readAll(), peer, us))
            return owner;
    }
    return std::nullopt;
}
