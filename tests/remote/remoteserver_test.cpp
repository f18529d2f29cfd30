/*
 * Runs a RemoteServer and its clients over real loopback sockets, all in one thread. Neither end
 * moves unless the event loop runs, so each step that depends on the other side goes through
 * waitUntil(), which processes events until a condition holds. The source is a FakeBackend whose
 * queries the tests answer by hand, which lets them hold a query open while other clients talk or
 * leave.
 */
#include "fakebackend.h"
#include "remoteconnection.h"
#include "remoteserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Runs the event loop until Done holds; false when it did not in time.
template <class F> bool waitUntil(F done, int timeoutMs = 10000) {
    // The condition is tested before the time, so one that already holds returns without running
    // any events. Each pass runs the loop for at most about 10 ms and then looks again.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A script's end of the socket.
struct Client {
    QTcpSocket socket;

    bool connectTo(const RemoteServer& server) {
        socket.connectToHost(QHostAddress::LocalHost, server.address().port);
        // Connected means connected on this side only; the server may not have taken the
        // connection in yet. Tests that need that wait for clientCount() as well.
        return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void say(const QByteArray& line) { socket.write(line + "\r\n"); }
    // The next answer line; "<none>" when none came.
    QByteArray answer() {
        if (!waitUntil([&] { return socket.canReadLine(); }))
            return "<none>";
        // Only the LF is cut off, so an answer ending in CR LF would keep its CR and fail the
        // comparisons.
        return socket.readLine().chopped(1);
    }
    QByteArray ask(const QByteArray& line) {
        say(line);
        return answer();
    }
};

class RemoteServerTest : public ::testing::Test {
protected:
    // Called by the tests rather than from SetUp(), so that they can set options or fill the
    // backend first. An ASSERT in here ends only this method, not the test that called it.
    void start(RemoteServerOptions options = {}) {
        server = std::make_unique<RemoteServer>(backend, options);
        // Connected before listen(), so no log line about a connection can be missed.
        QObject::connect(server.get(), &RemoteServer::logged,
                         [this](const QString& text) { events << text; });
        QString error;
        ASSERT_TRUE(server->listen(ListenAddress{}, &error)) << error.toStdString();
        ASSERT_NE(server->address().port, 0);
    }

    // Declared before the server, and so destroyed after it, because the server refers to it.
    FakeBackend backend;
    std::unique_ptr<RemoteServer> server;
    QStringList events;
};

TEST_F(RemoteServerTest, TheProgramsOwnUserIsServedLineByLine) {
    start();
    Client client;
    ASSERT_TRUE(client.connectTo(*server));
    // Taken while the socket is connected, because it no longer reports its local port after
    // disconnecting, and the log line checked at the end contains it.
    const QString port = QString::number(client.socket.localPort());
    EXPECT_EQ(client.ask("TEZC:VAL? U1"), "230.5");
    ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 1; }));
    EXPECT_EQ(server->summary(), "1 remote client");
    // Two lines in one write, the second waiting for the source's answer to the first.
    client.socket.write("*idn?\nTEZC:LOCK\nTEZC:LOCK?\n");
    // The lock lines have already been sent but must wait for the query ahead of them, so the
    // answers come in the order asked. TEZC:LOCK itself answers nothing, which is why MINE
    // directly follows the source's answer.
    ASSERT_TRUE(waitUntil([&] { return backend.queries.size() == 1; }));
    backend.answer(RemoteBackend::Answer::Outcome::Answered, "TEZ,TEZ-4000-PS,1234,3.06");
    EXPECT_EQ(client.answer(), "TEZ,TEZ-4000-PS,1234,3.06");
    EXPECT_EQ(client.answer(), "MINE,\"remote 1\"");
    EXPECT_EQ(server->summary(), "1 remote client, remote 1 holds the lock");
    client.socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 0; }));
    // Holder 0 means that nobody has the lock: leaving freed it without TEZC:UNL.
    EXPECT_EQ(server->lock().holder(), 0);
    EXPECT_EQ(events.join('|'), "remote 1 connected from 127.0.0.1:" + port + "|remote 1 left");
}

TEST_F(RemoteServerTest, AnotherUsersConnectionIsClosedAtOnceAndLogged) {
    RemoteServerOptions options;
    // A test can't easily connect as somebody else, so the server is told to expect a different
    // user id and the test's own connection becomes the foreign one.
    options.user = ::geteuid() + 1;
    start(options);
    Client client;
    // connectTo() isn't used here, since the server closes the connection at once and a wait for
    // the connected state could miss it. The socket keeps the OUTP,1 written below until it is
    // connected, so the command is really offered to the server.
    client.socket.connectToHost(QHostAddress::LocalHost, server->address().port);
    client.socket.write("OUTP,1\n");
    ASSERT_TRUE(
        waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->clientCount(), 0);
    EXPECT_TRUE(backend.commands.empty());
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.first().startsWith("Remote connection from 127.0.0.1:"))
        << events.first().toStdString();
    EXPECT_TRUE(events.first().endsWith(QStringLiteral("it runs as uid %1, the program as uid %2")
                                            .arg(::geteuid())
                                            .arg(::geteuid() + 1)));
}

// Uses a server of its own instead of start(), which asserts that listening succeeds.
TEST_F(RemoteServerTest, AnOnlyLoopbackAddressIsListenedOn) {
    RemoteServer other(backend);
    ListenAddress anywhere;
    anywhere.address = QHostAddress::AnyIPv4;
    QString error;
    EXPECT_FALSE(other.listen(anywhere, &error));
    EXPECT_FALSE(other.isListening());
    EXPECT_EQ(error, "0.0.0.0:0 is not a loopback address");
}

TEST_F(RemoteServerTest, AnOverlongLineIsRefusedAndTheConnectionStays) {
    start();
    Client client;
    ASSERT_TRUE(client.connectTo(*server));
    // Far more than 4096 bytes without a line end; the empty say() then supplies the CR LF that
    // finishes the line, so that the next question starts a new one.
    client.socket.write(QByteArray(100000, 'A'));
    client.say("");
    EXPECT_EQ(client.ask("SYST:ERR?"),
              "-223,\"Too much data;a line longer than 4096 bytes, not run\"");
    EXPECT_EQ(client.ask("*OPC?"), "1");
}

// A silent client, one that floods and never reads, one that leaves in the
// middle of a query, and twenty at once: the others are served, and what
// the server holds stays bounded.
TEST_F(RemoteServerTest, BadClientsCostBoundedMemoryAndTheOthersAreServed) {
    // Long answers fill the flooder's socket soon.
    for (int i = 0; i < 400; ++i)
        backend.readings.insert(QStringLiteral("QUANTITY%1").arg(i), {1.0, 0.1});
    // Started only after the readings are in place. With 400 extra names of at least 9 characters,
    // plus quotes and commas, one catalogue answer is well over 4000 bytes.
    start();
    Client silent;
    ASSERT_TRUE(silent.connectTo(*server));

    Client flooder;
    ASSERT_TRUE(flooder.connectTo(*server));
    QByteArray flood;
    // Each line is 14 bytes, so one round writes 28,000 bytes and the 50 rounds together 1.4
    // million, far more requests than a client waiting for its answers would send.
    for (int i = 0; i < 2000; ++i)
        flood += "TEZC:VAL:CAT?\n";
    // Room for twice what one connection may hold in input and output, although 22 clients are
    // connected at the end.
    const qint64 bound = 2 * (RemoteConnection::READ_BUFFER + RemoteConnection::OUTPUT_LIMIT);
    qint64 most = 0;
    for (int round = 0; round < 50; ++round) {
        flooder.socket.write(flood);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Sampled after each round because the amount can fall again; the peak is what must stay
        // within the bound.
        most = std::max(most, server->bufferedBytes());
    }

    Client leaver;
    ASSERT_TRUE(leaver.connectTo(*server));
    leaver.say("meas:volt?");
    // The query must have reached the backend before the socket is aborted, or the test would not
    // cover a client lost in the middle of one.
    ASSERT_TRUE(waitUntil([&] { return backend.queries.size() == 1; }));
    leaver.socket.abort();

    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 20; ++i) {
        // Held by pointer because a QTcpSocket can be neither copied nor moved, which a vector of
        // plain Client objects would need when it grows.
        crowd.push_back(std::make_unique<Client>());
        ASSERT_TRUE(crowd.back()->connectTo(*server));
        crowd.back()->say("*idn?");
    }
    // 22 is the silent client, the flooder and the crowd of 20; the leaver no longer counts,
    // though its query is still first in the backend.
    ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 22; }));
    // The leaver's query first, then the crowd's in turn.
    backend.answer(RemoteBackend::Answer::Outcome::Answered, "230.0V");
    ASSERT_TRUE(waitUntil([&] { return backend.queries.size() == 20; }));
    for (int i = 0; i < 20; ++i)
        backend.answer(RemoteBackend::Answer::Outcome::Answered, "TEZ," + QByteArray::number(i));
    for (auto& c : crowd) {
        // Only the prefix is compared, so the test doesn't depend on which number a given client
        // receives. The further question shows that each connection still works after its answer.
        const QByteArray line = c->answer();
        EXPECT_TRUE(line.startsWith("TEZ,")) << line.toStdString();
        EXPECT_EQ(c->ask("TEZC:VAL? U1"), "230.5");
    }
    EXPECT_EQ(silent.ask("TEZC:CLI?"), "22");
    most = std::max(most, server->bufferedBytes());
    EXPECT_LE(most, bound);
    // Guards the check above: if bufferedBytes() had reported 0 throughout, the bound would hold
    // without proving anything.
    EXPECT_GT(most, 0);
}

} // namespace
