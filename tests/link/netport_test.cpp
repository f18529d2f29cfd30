// Network ports against a server the test plays: the Telnet framing, the
// COM-PORT requests and what the open makes of the server's answers, the
// line states it reports, the IAC byte both ways, and the hang-up. (Debian's
// ser2net itself is met in tests/netserial.)
#include "fakeportserver.h"

#include "comport.h"
#include "netportaddress.h"
#include "openlink.h"
#include "portchoices.h"
#include "portnames.h"
#include "ptypair.h"
#include "rfc2217.h"
#include "seriallink.h"
#include "telnet.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Takes ints because 0xFF or IAC would not fit a signed char in a braced list. Appending byte by
// byte keeps zeros, which a plain string literal would end at.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

// Runs the decoder over a table of byte streams, then checks the three encoding helpers that
// produce the same framing in the other direction.
TEST(Telnet, DataAndCommandsComeApartHoweverTheBytesArrive) {
    using namespace telnet;
    struct Case {
        QByteArray in;
        bool binary;
        QByteArray data;
        std::vector<std::pair<int, int>> commands; // verb, option
        QByteArray payload;                        // of the one SB, if any
    };
    // Doubled IAC gives one 0xFF, in data and inside a subnegotiation alike: payload 101 0 IAC IAC
    // 0 0 comes out as 101, 0, 255, 0, 0. The two-byte command 241 leaves neither data nor an
    // entry. "ab\xff" is split from "cd" because the hex escape would otherwise swallow the c and
    // d. Inputs with a NUL carry an explicit length.
    const Case cases[] = {
        {"ab" + bytes({IAC, IAC}) + "cd",
         true,
         "ab\xff"
         "cd",
         {},
         {}},
        {bytes({IAC, WILL, 44, IAC, 241}) + "x", true, "x", {{WILL, 44}}, {}},
        {bytes({IAC, SB, 44, 101, 0, IAC, IAC, 0, 0, IAC, SE}) + "y",
         true,
         "y",
         {{SB, 44}},
         bytes({101, 0, 255, 0, 0})},
        // A subnegotiation cut short by another command still ends.
        {bytes({IAC, SB, 44, 107, 0x30, IAC, DO, 0}),
         true,
         "",
         {{SB, 44}, {DO, 0}},
         bytes({107, 0x30})},
        // Outside binary mode CR NUL stands for CR.
        {QByteArray("a\r\0b\r\n", 6), false, "a\rb\r\n", {}, {}},
        {QByteArray("a\r\0b", 4), true, QByteArray("a\r\0b", 4), {}, {}},
    };
    for (const Case& c : cases) {
        // Whole, and one byte at a time: a command split across reads too.
        for (const bool piecewise : {false, true}) {
            // The decoder remembers a half-read command between calls, so both runs of a case need
            // a fresh one.
            TelnetDecoder decoder;
            decoder.setBinary(c.binary);
            QByteArray data;
            std::vector<TelnetCommand> commands;
            // feed() appends to data and commands, so after the last byte they hold the same
            // totals as one call with the whole input.
            if (piecewise) {
                for (const char b : c.in)
                    decoder.feed(QByteArray(1, b), data, commands);
            } else {
                decoder.feed(c.in, data, commands);
            }
            EXPECT_EQ(data, c.data) << c.in.toHex().constData();
            // Has to stop the test on a mismatch, since the loop below indexes both lists by the
            // same i.
            ASSERT_EQ(commands.size(), c.commands.size()) << c.in.toHex().constData();
            for (std::size_t i = 0; i < commands.size(); ++i) {
                EXPECT_EQ(commands[i].verb, c.commands[i].first);
                EXPECT_EQ(commands[i].option, c.commands[i].second);
                if (commands[i].verb == SB) {
                    EXPECT_EQ(commands[i].payload, c.payload) << c.in.toHex().constData();
                }
            }
        }
    }
    EXPECT_EQ(telnetEscape(bytes({'a', 255, 'b'})), bytes({'a', 255, 255, 'b'}));
    // With binary off, a CR that no LF follows gets a NUL behind it, while CR LF stays as it is:
    // "a\rb\r\n" grows from 5 to 6 bytes.
    EXPECT_EQ(telnetEscape("a\rb\r\n", false), QByteArray("a\r\0b\r\n", 6));
    // The 0xFF inside the payload is doubled, but the IAC bytes of the SB and SE framing are not.
    EXPECT_EQ(telnetSubnegotiation(44, bytes({1, 0, 0, 0xFF, 0})),
              bytes({IAC, SB, 44, 1, 0, 0, IAC, IAC, 0, IAC, SE}));
}

TEST(NetPortAddress, OnlyAHostAndAPortNumberAreTaken) {
    struct Case {
        QString text;
        bool valid;
        QString host;
        int port;
    };
    // Ports run from 1 to 65535, so 0 and 65536 are the refused neighbours, and "+201" fails
    // although a lenient number parser would take the sign. Brackets are for an IPv6 address: they
    // are stripped from the host, and a name inside them is refused. A path, a user name, an empty
    // host or a host starting with a dash makes the whole text invalid.
    const Case cases[] = {
        {"rfc2217://portserver-3:2001", true, "portserver-3", 2001},
        {"socket://192.168.7.20:4001", true, "192.168.7.20", 4001},
        {"rfc2217://[fe80::1]:2001", true, "fe80::1", 2001},
        {"rfc2217://portserver-3", false, {}, 0},
        {"rfc2217://portserver-3:0", false, {}, 0},
        {"rfc2217://portserver-3:65536", false, {}, 0},
        {"rfc2217://portserver-3:+201", false, {}, 0},
        {"rfc2217://portserver-3:2001/ttyS0", false, {}, 0},
        {"rfc2217://user@portserver-3:2001", false, {}, 0},
        {"socket://-h:1", false, {}, 0},
        {"socket://:2001", false, {}, 0},
        {"socket://[portserver]:2001", false, {}, 0},
        {"/dev/ttyUSB0", false, {}, 0},
    };
    for (const Case& c : cases) {
        QString why;
        const std::optional<NetPortAddress> address = parseNetPortUrl(c.text, &why);
        ASSERT_EQ(address.has_value(), c.valid) << c.text.toStdString();
        if (address) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
            // The address must give back the text it was parsed from, which for IPv6 means putting
            // the brackets round the host again.
            EXPECT_EQ(address->url(), c.text);
        } else {
            // The reason quotes the refused text, so a message shown to the user says which entry
            // is meant.
            EXPECT_TRUE(why.contains(c.text)) << why.toStdString();
        }
    }
}

// The requests for the flow settings: each line asked for once, in the
// state it is to have, after the flow control; a line under handshake is
// the server's.
TEST(Rfc2217Requests, LinesGoStraightToTheirStateAndHandshakeIsLeftToTheServer) {
    using namespace rfc2217;
    // Builds the requests for the given flags and keeps the SET_CONTROL values in the order they
    // would be sent; baud rate, data size and the like are skipped. The cast keeps a byte above
    // 127 from turning negative.
    const auto controls = [](std::int32_t flags) {
        TezLineSettings s;
        s.flags = flags;
        std::vector<int> values;
        for (const Rfc2217Request& r : rfc2217SettingRequests(s))
            if (r.command == SET_CONTROL)
                values.push_back(static_cast<std::uint8_t>(r.value[0]));
        return values;
    };
    // 0x1011 and 0x0001 differ in the bits 0x1010, and both DTR and RTS go from on to off with
    // them. The off state is requested too, not left to the server's default.
    EXPECT_EQ(controls(0x1011), (std::vector<int>{FLOW_OUT_NONE, FLOW_IN_NONE, DTR_ON, RTS_ON}));
    EXPECT_EQ(controls(0x0001), (std::vector<int>{FLOW_OUT_NONE, FLOW_IN_NONE, DTR_OFF, RTS_OFF}));
    // No RTS value follows DTR here or in the next case: an explicit RTS request would interfere
    // with a line that the flow setting governs.
    EXPECT_EQ(controls(0x2015),
              (std::vector<int>{FLOW_OUT_HARDWARE, FLOW_IN_HARDWARE, DTR_ON})); // RTS/CTS
    EXPECT_EQ(controls(0x3311), (std::vector<int>{FLOW_OUT_XONXOFF, FLOW_IN_XONXOFF, DTR_ON}));

    TezLineSettings before;
    TezLineSettings after = before;
    after.baudrate = 38400;
    // Comparing old and new settings keeps a change of baud rate from sending the other settings
    // again; the one request carries its readable name in what.
    const std::vector<Rfc2217Request> changed = rfc2217ChangedRequests(before, after);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].what, "38400 baud");
}

// Opens COM5 of a private port directory on a server played by the test and records what the link
// signals. dir is declared before link, so it exists when the link is built and is still there
// when the link is destroyed. GoogleTest builds a new fixture for each test, so the three lists
// start empty.
class NetPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&link, &Link::hungUp, &link,
                         [this](const QString& why) { hangUps << why; });
        QObject::connect(&link, &SerialLink::deviceChanged, &link,
                         [this](const QString& text) { notes << text; });
        QObject::connect(&link, &Link::lineArrived, &link,
                         [this](const QByteArray& line) { lines << line; });
    }
    // Points COM5 at the server, whose URL holds the port number the system picked for it. Has to
    // run before the open, and runs again when a test moves on to another server.
    void useServer(const FakePortServer& server) { dir.link(5, server.url()); }

    TezPortDir dir;
    SerialLink link{5};
    QStringList hangUps;
    QStringList notes;
    QByteArrayList lines;
};

TEST_F(NetPortTest, TheOpenSetsTheLineAndPurgesTheServerWhatCameBeforeIsDropped) {
    FakePortServer server;
    // Runs before the server confirms the baud rate, so these bytes reach the client in the middle
    // of the open, ahead of the purge.
    server.onRequest = [&](std::uint8_t command, const QByteArray&) {
        // An answer of an earlier session, still in the server's buffer.
        if (command == rfc2217::SET_BAUDRATE)
            server.send("230.0V\r\n");
    };
    useServer(server);
    QString why;
    // The first call just starts the connection and reports that it is under way; waitingHelps()
    // tells the caller to try again. tezOpenOrWhy() then brings the open to its end and returns an
    // empty text on success.
    EXPECT_FALSE(link.open(&why));
    EXPECT_TRUE(link.waitingHelps());
    EXPECT_EQ(why, "connecting to 127.0.0.1:" + QString::number(server.port()));
    ASSERT_EQ(tezOpenOrWhy(link), "");

    using namespace rfc2217;
    // The order counts, as the vectors are compared element by element. The baud rate goes as four
    // bytes, high byte first: 0x4B00 is 19200. The purge comes last, after the settings are made.
    const std::vector<std::pair<std::uint8_t, QByteArray>> expected{
        {SET_BAUDRATE, bytes({0, 0, 0x4B, 0})},
        {SET_DATASIZE, bytes({8})},
        {SET_PARITY, bytes({1})},
        {SET_STOPSIZE, bytes({1})},
        {SET_CONTROL, bytes({FLOW_OUT_NONE})},
        {SET_CONTROL, bytes({FLOW_IN_NONE})},
        {SET_CONTROL, bytes({DTR_ON})},
        {SET_CONTROL, bytes({RTS_ON})},
        {PURGE_DATA, bytes({PURGE_BOTH})}};
    EXPECT_EQ(server.requests(), expected);
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    EXPECT_EQ(link.port().openedDevice(), server.url());

    server.send("ok\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return !lines.isEmpty(); }));
    // Equality with a single line also proves that the early "230.0V" was dropped; it would stand
    // first in the list.
    EXPECT_EQ(lines, QByteArrayList{"ok\r\n"});
}

TEST_F(NetPortTest, TheIacByteIsDoubledOnTheWireBothWays) {
    FakePortServer server;
    useServer(server);
    ASSERT_EQ(tezOpenOrWhy(link), "");
    // The bytes received so far belong to the option negotiation and the settings; leaving them
    // out lets the wire bytes of this one send be compared exactly.
    const qsizetype before = server.raw.size();
    link.send(bytes({'a', 0xFF, 'b', '\n'}));
    // The server stores raw before it decodes into data, so raw is complete once data ends as
    // expected.
    ASSERT_TRUE(tezWaitUntil([&] { return server.data.endsWith("b\n"); }));
    EXPECT_EQ(server.raw.mid(before), bytes({'a', 0xFF, 0xFF, 'b', '\n'}));
    EXPECT_EQ(server.data, bytes({'a', 0xFF, 'b', '\n'}));

    // The played server writes bytes unchanged, so the test has to double the 0xFF itself.
    server.send(bytes({'x', 0xFF, 0xFF, 'y', '\r', '\n'}));
    ASSERT_TRUE(tezWaitUntil([&] { return !lines.isEmpty(); }));
    EXPECT_EQ(lines, QByteArrayList{bytes({'x', 0xFF, 'y', '\r', '\n'})});
}

TEST_F(NetPortTest, AServerThatConfirmsNoLineStateGoesOnWithoutThemAndSaysSoOnce) {
    FakePortServer server;
    // Leaves just the two requests that switch a line on unanswered. The flow control requests use
    // the same command and are confirmed, so the open can tell missing line states from a server
    // that confirms nothing.
    server.confirm = [](std::uint8_t command,
                        const QByteArray& value) -> std::optional<QByteArray> {
        const auto v = static_cast<std::uint8_t>(value[0]);
        if (command == rfc2217::SET_CONTROL && (v == rfc2217::DTR_ON || v == rfc2217::RTS_ON))
            return std::nullopt; // as ser2net in front of a pseudo-terminal
        return value;
    };
    useServer(server);
    // The second open meets the same silence, yet the list below must still hold one note.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(tezOpenOrWhy(link), "") << round;
        link.close();
    }
    EXPECT_EQ(notes, QStringList{QStringLiteral("COM5: 127.0.0.1:%1 does not confirm DTR on, RTS "
                                                "on: the link goes on without line states")
                                     .arg(server.port())});
}

TEST_F(NetPortTest, AServerThatRefusesASettingOrTheOptionIsNamedAndNotWaitedFor) {
    using Answer = FakePortServer::ComPortAnswer;
    struct Case {
        Answer answer;
        // Stays 0 in the cases that fail at the option itself, where comPortAnswer decides the
        // outcome.
        std::uint8_t refused; // command answered with 9600 baud or left out
        bool leaveOut;
        QString why;
    };
    // One case per way to fail: another value confirmed, no confirmation, the option declined, the
    // option ignored. The two silent ones run into the 3 s limit, so they take that long.
    const Case cases[] = {
        {Answer::Do, rfc2217::SET_BAUDRATE, false, "refused 19200 baud (it uses 9600 baud)"},
        {Answer::Do, rfc2217::SET_STOPSIZE, true, "did not confirm 1 stop bit within 3 s"},
        {Answer::Dont, 0, false, "does not offer RFC 2217"},
        {Answer::Silent, 0, false, "did not take up RFC 2217 within 3 s"},
    };
    for (const Case& c : cases) {
        FakePortServer server;
        server.comPortAnswer = c.answer;
        server.confirm = [&c](std::uint8_t command,
                              const QByteArray& value) -> std::optional<QByteArray> {
            if (command != c.refused)
                return value;
            if (c.leaveOut)
                return std::nullopt;
            // 0x2580 is 9600, high byte first: a well-formed confirmation of a value other than
            // the 19200 asked for, which has to count as a refusal.
            return bytes({0, 0, 0x25, 0x80});
        };
        useServer(server);
        const QString why = tezOpenOrWhy(link);
        EXPECT_TRUE(why.startsWith("127.0.0.1:" + QString::number(server.port()) + ' '))
            << why.toStdString();
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        // The connection was made and the server's answer is final, so retrying as for a device
        // not there yet would be pointless.
        EXPECT_FALSE(link.waitingHelps()) << why.toStdString();
        EXPECT_FALSE(link.isOpen());
    }
}

TEST_F(NetPortTest, ModemAndLineStatesAreReportedWhereTheServerSendsThem) {
    FakePortServer server;
    useServer(server);
    ComPort& port = link.port();
    // Set before the open, because the open decides from these options whether to send
    // SET_LINESTATE_MASK, which is checked below.
    port.setPortOptions(EventCtsDsr | EventError);
    std::vector<std::pair<char, bool>> changes;
    std::vector<std::uint32_t> errors;
    port.setOnCtsChanged([&](ComPort*, bool on) { changes.emplace_back('C', on); });
    port.setOnDsrChanged([&](ComPort*, bool on) { changes.emplace_back('D', on); });
    port.setOnError([&](ComPort*, std::uint32_t e) { errors.push_back(e); });
    ASSERT_EQ(tezOpenOrWhy(link), "");
    const auto requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& r) {
        return r.first == rfc2217::SET_LINESTATE_MASK;
    })) << "line errors asked for";

    // The high four bits are the states, the low four tell which of them changed. 0x33 says CTS
    // and DSR are on and both changed; 0x21 says DSR is still on and CTS went off, so it adds one
    // change, not two.
    server.send(FakePortServer::reply(rfc2217::NOTIFY_MODEMSTATE, bytes({0x30 | 0x03})));
    server.send(FakePortServer::reply(rfc2217::NOTIFY_MODEMSTATE, bytes({0x20 | 0x01})));
    // 0x68 carries the framing error bit 0x08 along with 0x60, which is not an error and must not
    // reach the handler.
    server.send(FakePortServer::reply(rfc2217::NOTIFY_LINESTATE, bytes({0x08 | 0x60})));
    ASSERT_TRUE(tezWaitUntil([&] { return changes.size() == 3 && errors.size() == 1; }));
    EXPECT_EQ(changes,
              (std::vector<std::pair<char, bool>>{{'C', true}, {'D', true}, {'C', false}}));
    EXPECT_EQ(errors, std::vector<std::uint32_t>{0x08}); // CE_FRAME
}

// The guard process holds a copy of the socket: closing the port still
// ends the connection, so the server takes the next one.
TEST_F(NetPortTest, ClosingEndsTheConnectionForEveryHolderAndAServerCloseIsAHangUp) {
    FakePortServer server;
    useServer(server);
    ASSERT_EQ(tezOpenOrWhy(link), "");
    // Stands in for another holder of the socket. Closing one descriptor does not end a TCP
    // connection while a copy is open, so link.close() has to shut the connection down itself.
    const int copy = ::dup(link.port().handle());
    ASSERT_GE(copy, 0);
    link.close();
    EXPECT_TRUE(tezWaitUntil([&] { return !server.connected(); }));
    ::close(copy);

    ASSERT_EQ(tezOpenOrWhy(link), "");
    server.dropClient();
    ASSERT_TRUE(tezWaitUntil([&] { return !hangUps.isEmpty(); }));
    // One entry means that the close by this side, earlier in the test, was not reported as a
    // hang-up.
    EXPECT_EQ(
        hangUps,
        QStringList{QStringLiteral("COM5: 127.0.0.1:%1 closed the connection").arg(server.port())});
    EXPECT_FALSE(link.isOpen());
    EXPECT_THROW(link.send("x\n"), ComPortError);
}

TEST_F(NetPortTest, ARawPortCarriesTheBytesAsTheyAre) {
    FakePortServer server(false);
    useServer(server);
    ASSERT_EQ(tezOpenOrWhy(link), "");
    link.send(bytes({'a', 0xFF, '\n'}));
    ASSERT_TRUE(tezWaitUntil([&] { return server.raw.endsWith("\n"); }));
    EXPECT_EQ(server.raw, bytes({'a', 0xFF, '\n'}));
}

// A network port is listed, assigned and shown by its host, and is no path
// problem.
TEST(NetPortNames, ThePortDirectoryNamesNetworkPorts) {
    TezPortDir dir;
    tezAssignNetworkPort(4, "rfc2217://portserver-3:2001");
    EXPECT_EQ(QFile::symLinkTarget(dir.path() + "/COM4").isEmpty(), false);
    EXPECT_EQ(tezPortNetworkTarget(4), "rfc2217://portserver-3:2001");
    EXPECT_EQ(tezPortShownTarget(4), "rfc2217://portserver-3:2001");
    // The URL is no path in the file system, so a plain check would call this a link to something
    // that does not exist.
    EXPECT_EQ(portPathProblem(tezPortDevicePath(4)), "");
    // A number already assigned is not overwritten, and an address without a port number is
    // refused as well; both arrive as exceptions.
    EXPECT_THROW(tezAssignNetworkPort(4, "rfc2217://other:2001"), std::runtime_error);
    EXPECT_THROW(tezAssignNetworkPort(5, "rfc2217://portserver-3"), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/COM5"));

    QStringList found;
    tezEnumAccessiblePorts(found);
    EXPECT_TRUE(found.contains("4"));
    const QList<PortChoice> choices = tezPortChoices({"4"}, {});
    // Stops the test if the list is empty, as choices[0] is read next.
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].path, "rfc2217://portserver-3:2001");
    EXPECT_EQ(choices[0].details, "portserver-3:2001 (RFC 2217)");
}

} // namespace
