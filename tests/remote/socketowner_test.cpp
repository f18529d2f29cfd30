#include "listenaddress.h"
#include "socketowner.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// As the kernel of a little-endian machine prints them: 127.0.0.1 is
// 0100007F, ::1 is 00000000000000000000000001000000, port 5025 is 13A1.
const QByteArray TCP =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0100007F:13A1 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "100 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0100007F:C350 0100007F:13A1 06 00000000:00000000 03:00001000 00000000     0        0 "
    "0 3 0000000000000000\n"
    "   2: 0100007F:13A1 0100007F:C351 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "201 1 0000000000000000 20 4 30 10 -1\n"
    "   3: 0100007F:C351 0100007F:13A1 01 00000000:00000000 00:00000000 00000000  1001        0 "
    "200 1 0000000000000000 20 4 30 10 -1\n";
const QByteArray TCP6 =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:C352 00000000000000000000000001000000:13A1 01 "
    "00000000:00000000 00:00000000 00000000  1002        0 300 1 0000000000000000 20 4 0 10 -1\n"
    "   1: 0000000000000000FFFF00000100007F:C353 0000000000000000FFFF00000100007F:13A1 01 "
    "00000000:00000000 00:00000000 00000000  1003        0 400 1 0000000000000000 20 4 0 10 -1\n";

TEST(SocketOwner, ThePeersOwnSocketNamesItsUser) {
    const QHostAddress v4(QHostAddress::LocalHost);
    const QHostAddress v6(QHostAddress::LocalHostIPv6);
    const SocketEnd server{v4, 5025};
    // The peer's row, not our own row of the same connection.
    EXPECT_EQ(socketOwnerInTable(TCP, {v4, 50001}, server), 1001U);
    // A closed connection's time-wait entry names nobody.
    EXPECT_EQ(socketOwnerInTable(TCP, {v4, 50000}, server), std::nullopt);
    EXPECT_EQ(socketOwnerInTable(TCP, {v4, 50009}, server), std::nullopt);
    EXPECT_EQ(socketOwnerInTable(TCP6, {v6, 50002}, {v6, 5025}), 1002U);
    // An IPv4 peer listed in the IPv6 table in its mapped form.
    EXPECT_EQ(socketOwnerInTable(TCP6, {v4, 50003}, server), 1003U);
    EXPECT_EQ(socketOwnerInTable("garbage\nwithout fields\n", {v4, 50001}, server), std::nullopt);
}

TEST(SocketOwner, ARealLoopbackPeerRunsAsThisProcess) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* accepted = server.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(loopbackPeerOwner({accepted->peerAddress(), accepted->peerPort()},
                                {accepted->localAddress(), accepted->localPort()}),
              ::geteuid());
}

TEST(ListenAddress, LoopbackOnly) {
    struct Case {
        const char* text;
        const char* address; // empty: refused
        quint16 port;
    } cases[] = {
        {"5025", "127.0.0.1", 5025},
        {"127.0.0.1:6000", "127.0.0.1", 6000},
        {"localhost:0", "127.0.0.1", 0},
        {"[::1]:5025", "::1", 5025},
        {"127.0.0.2:5025", "127.0.0.2", 5025},
        {"0.0.0.0:5025", "", 0},
        {"192.168.1.20:5025", "", 0},
        {"[::]:5025", "", 0},
        {"::1:5025", "", 0},
        {"example.com:5025", "", 0},
        {"127.0.0.1:70000", "", 0},
        {"127.0.0.1:", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto parsed = parseListenAddress(QString::fromLatin1(c.text), &error);
        if (*c.address == 0) {
            EXPECT_FALSE(parsed);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(parsed) << error.toStdString();
        EXPECT_EQ(parsed->address, QHostAddress(QString::fromLatin1(c.address)));
        EXPECT_EQ(parsed->port, c.port);
    }
    QString error;
    parseListenAddress(QStringLiteral("10.0.0.5:5025"), &error);
    EXPECT_EQ(error, "10.0.0.5 is not a loopback address: the SCPI server serves this machine "
                     "only (127.0.0.1 or ::1)");
}

} // namespace
