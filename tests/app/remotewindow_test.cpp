// The window's SCPI server as the operator sees it: where scripts connect,
// how many are, who holds the lock and the polling, and their lines in the
// terminal; an address off this machine is refused with a message.
#include "mainwindow_fixture.h"
#include "remoteserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

template <class F> bool waitUntil(F done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST_F(MainWindowTest, ScriptsShowInTheStatusBarAndTheTerminal) {
    MainWindow& f = createOnFake();
    f.startRemoteServer(QStringLiteral("127.0.0.1:0"));
    ASSERT_NE(f.remoteServer(), nullptr) << messages.join('\n').toStdString();
    const QString where = f.remoteServer()->address().text();
    EXPECT_EQ(f.remoteLabel->text(), "SCPI " + where);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, f.remoteServer()->address().port);
    client.write("TEZC:LOCK\nTEZC:POLL OFF\nTEZC:LOCK?\n");
    ASSERT_TRUE(waitUntil([&] { return client.canReadLine(); }));
    EXPECT_EQ(client.readLine(), "MINE,\"remote 1\"\n");
    EXPECT_EQ(f.remoteLabel->text(),
              "SCPI " + where + " \u00b7 1 remote client, remote 1 holds the lock");
    EXPECT_FALSE(f.pollingHeldLabel->isHidden());
    EXPECT_EQ(f.pollingHeldLabel->text(), "Polling held by remote 1");
    const QString log = f.terminal()->logText();
    EXPECT_TRUE(log.contains("[remote 1] TEZC:POLL OFF")) << log.toStdString();
    EXPECT_TRUE(log.contains("[remote 1] > MINE,\"remote 1\"")) << log.toStdString();

    // Leaving gives back the lock and the polling.
    client.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return f.remoteServer()->clientCount() == 0; }));
    EXPECT_EQ(f.remoteLabel->text(), "SCPI " + where);
    EXPECT_TRUE(f.pollingHeldLabel->isHidden());
    EXPECT_TRUE(f.model().pollingHolder().isEmpty());
}

TEST_F(MainWindowTest, AnAddressOffThisMachineIsRefusedWithAMessage) {
    MainWindow& f = createOnFake();
    f.startRemoteServer(QStringLiteral("0.0.0.0:5025"));
    EXPECT_EQ(f.remoteServer(), nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), "No SCPI server: --listen: 0.0.0.0 is not a loopback address: the "
                                "SCPI server serves this machine only (127.0.0.1 or ::1)");
    // No --listen and no Listen= in the station file: no server, no message.
    f.startRemoteServer(QString());
    EXPECT_EQ(f.remoteServer(), nullptr);
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
