// The program against a real serial device server: ser2net in front of
// tez-sim's pseudo-terminal, over RFC 2217 and raw TCP.
#include "ser2netfixture.h"

#include "comport.h"
#include "headlessrun.h"
#include "ioconfigdialog.h"
#include "openlink.h"
#include "seriallink.h"
#include "session.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace {

QString linkStatus() {
    return window->findChild<QToolButton*>("linkStatusButton")->text();
}

// The line speed of the device as the server set it (the pseudo-terminal's
// settings are shared by everyone who has it open).
speed_t deviceSpeed(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    const bool read = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? cfgetospeed(&t) : B0;
}

class Ser2netKinds : public Ser2netTest, public ::testing::WithParamInterface<NetKind> {
protected:
    // Connects and waits (in real time: the connection is made in the
    // background) until the polling runs.
    static bool connectAndPoll(MainWindow& f) {
        button("connectButton")->click();
        return tezWaitUntil([&] { return f.pollTimer->isActive(); }, 10000);
    }
};

TEST_P(Ser2netKinds, PollsTheSourceAndReadsASetpointBack) {
    linkPort(2, GetParam());
    MainWindow& f = create();
    ASSERT_TRUE(connectAndPoll(f)) << memoLines().join('\n').toStdString();
    ASSERT_TRUE(pollUntil([] { return window->model().identity().model == "TEZ-1500-PS"; }));
    ASSERT_TRUE(pollUntil([] { return text("voltage3Field").endsWith('V'); }));
    f.setpointField(Setting::AcVoltage, ALL_PHASES)->setText("115");
    QTest::keyClick(f.setpointField(Setting::AcVoltage, ALL_PHASES), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([] { return text("acVoltageEdit").startsWith("115.0"); }));
    EXPECT_TRUE(child<QToolButton>("linkStatusButton")->text().contains(url(GetParam())));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_P(Ser2netKinds, RecoversWhenTheServerStopsAndStartsAgainMidPoll) {
    linkPort(2, GetParam());
    MainWindow& f = create();
    ASSERT_TRUE(connectAndPoll(f));
    ASSERT_TRUE(tezWaitUntil([] { return window->model().identity().model == "TEZ-1500-PS"; }));

    server->stop();
    ASSERT_TRUE(tezWaitUntil([&] { return !f.pollTimer->isActive(); }));
    EXPECT_TRUE(linkStatus().contains("closed the connection - waiting for it to come back"))
        << linkStatus().toStdString();
    // The watch meets the stopped server and says so.
    EXPECT_TRUE(tezWaitUntil([] { return linkStatus().contains("refused the connection"); }))
        << linkStatus().toStdString();

    ASSERT_TRUE(server->start()) << server->error();
    const int before = sourceLines().count("*idn?");
    ASSERT_TRUE(tezWaitUntil([&] { return f.pollTimer->isActive(); }, 15000))
        << memoLines().join('\n').toStdString();
    EXPECT_TRUE(tezWaitUntil([&] {
        return sourceLines().count("*idn?") > before &&
               window->model().identity().model == "TEZ-1500-PS";
    })) << "identified anew after the reconnect";
}

// The loopback set down: packets vanish, nothing is closed. Keepalive or the
// user time-out ends the connection; the server still holds its session
// (no close reached it) until the new connection, from the same local port,
// makes it let go.
TEST_P(Ser2netKinds, ACutConnectionIsFoundAndPollingResumesWhenItIsBack) {
    linkPort(2, GetParam());
    MainWindow& f = create();
    ASSERT_TRUE(connectAndPoll(f));
    ASSERT_TRUE(tezWaitUntil([] { return window->model().identity().model == "TEZ-1500-PS"; }));

    ASSERT_TRUE(tezSetLoopbackUp(false));
    EXPECT_TRUE(tezWaitUntil([] { return linkStatus().contains("stopped answering"); }, 30000))
        << linkStatus().toStdString();
    EXPECT_FALSE(f.pollTimer->isActive());
    ASSERT_TRUE(tezSetLoopbackUp(true));
    const int before = sourceLines().count("*idn?");
    EXPECT_TRUE(tezWaitUntil(
        [&] { return f.pollTimer->isActive() && sourceLines().count("*idn?") > before; }, 20000))
        << linkStatus().toStdString() << "\n"
        << memoLines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(, Ser2netKinds, ::testing::Values(NetKind::Rfc2217, NetKind::Raw),
                         netKindName);

} // namespace

namespace {

TEST_F(Ser2netTest, TheServerSetsTheLineToThePortsBaudRate) {
    linkPort(4, NetKind::Rfc2217);
    SerialLink link(4);
    ASSERT_EQ(tezOpenOrWhy(link), "");
    // ser2net opened the line at 9600; the open asked for 19200.
    EXPECT_EQ(deviceSpeed(sim->sourcePath()), B19200);
    link.port().setBaudrate(38400);
    EXPECT_TRUE(tezWaitUntil([&] { return deviceSpeed(sim->sourcePath()) == B38400; }));

    LinkAnswer answer;
    bool done = false;
    link.ask("*idn?\n", nullptr, [&](const LinkAnswer& a) {
        answer = a;
        done = true;
    });
    ASSERT_TRUE(tezWaitUntil([&] { return done; }));
    EXPECT_TRUE(answer.line.startsWith("Korvan")) << answer.line.constData();
}

TEST_F(Ser2netTest, WhyANetworkPortCannotBeOpenedAndWhetherWaitingHelps) {
    // A free port, then closed again: nothing listens there.
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    const quint16 closed = unused.serverPort();
    unused.close();
    // Another client holds the device: ser2net takes the connection, says
    // so and closes it.
    portDir.link(6, url(NetKind::Rfc2217));
    SerialLink holder(6);
    ASSERT_EQ(tezOpenOrWhy(holder), "");

    struct Case {
        QString target;
        QString why;
        bool waitingHelps;
    };
    const Case cases[] = {
        {QStringLiteral("rfc2217://127.0.0.1:%1").arg(closed),
         QStringLiteral("127.0.0.1:%1 refused the connection").arg(closed), true},
        {QStringLiteral("socket://no-such-host.invalid:2001"),
         QStringLiteral("the host no-such-host.invalid is not known"), true},
        {url(NetKind::Rfc2217),
         QStringLiteral("127.0.0.1:%1 closed the connection: \"Port already in use\"")
             .arg(server->rfc2217Port()),
         true},
        {QStringLiteral("rfc2217://127.0.0.1"), QStringLiteral("names no port number"), false},
    };
    for (const Case& c : cases) {
        portDir.link(7, c.target);
        SerialLink link(7);
        const QString why = tezOpenOrWhy(link);
        EXPECT_TRUE(why.contains(c.why)) << c.target.toStdString() << ": " << why.toStdString();
        EXPECT_EQ(link.waitingHelps(), c.waitingHelps) << c.target.toStdString();
        EXPECT_FALSE(link.isOpen());
    }
}

// Chosen in the I/O dialog, a network port is opened once its connection
// is made, and the dialog shows how long its answers take.
TEST_F(Ser2netTest, TheIoDialogShowsTheRoundTripOfANetworkPortChosen) {
    linkPort(4, NetKind::Rfc2217);
    Session session;
    IoDialogHost host;
    host.listPorts = [] { return QStringList{"4"}; };
    host.listSerialDevices = [] { return QList<SerialDeviceInfo>{}; };
    session.portList = QStringList{"4"};
    IoConfigDialog dialog(session, host);
    const int index = dialog.portCombo->findText("COM4");
    ASSERT_GE(index, 0);
    dialog.portCombo->setCurrentIndex(index);
    emit dialog.portCombo->activated(index);
    EXPECT_TRUE(dialog.networkLabel->isVisibleTo(&dialog));
    const QRegularExpression shown(QRegularExpression::escape(url(NetKind::Rfc2217)) +
                                   " \u00b7 round trip \\d+\\.\\d ms \\(median of 5 \\*idn\\? "
                                   "answers, longest \\d+\\.\\d ms\\)");
    EXPECT_TRUE(tezWaitUntil([&] { return shown.match(dialog.networkLabel->text()).hasMatch(); }))
        << dialog.networkLabel->text().toStdString();
    EXPECT_TRUE(session.serial().isOpen());
}

} // namespace
