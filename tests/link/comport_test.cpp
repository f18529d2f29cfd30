/*
 * Drives a ComPort over a pseudo-terminal pair and checks what its callbacks are offered, in which
 * pieces and in what order. A typical test picks the mode while the port is closed, attaches
 * DataLog or SendLog, opens through openOn, then writes or reads at the other end of the pair.
 * Callbacks arrive while the event loop turns, so a test waits for the expected result and then
 * pumps events a little longer, which gives a surplus callback time to spoil the exact comparison.
 * Refused calls go through message, which turns the exception into text that can be compared.
 */
#include "comport.h"
#include "ptypair.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

#include <functional>
#include <vector>

namespace {

constexpr int portNumber = 5;

// Records what onDataAvailable was offered; reads with receiveStr, or in
// pieces of readSize bytes when that is set.
struct DataLog {
    // One entry per callback, kept even when the read gave nothing, so a superfluous call shows up
    // as an extra element.
    QList<QByteArray> pieces;
    int readSize = 0;

    void attach(ComPort& port) {
        // The callback holds a pointer to this log, so the log must not be moved or copied
        // elsewhere once it is attached.
        port.setOnDataAvailable([this](ComPort* sender) {
            if (readSize <= 0) {
                pieces << sender->receiveStr();
                return;
            }
            QByteArray piece(readSize, '\0');
            // Cut to the count receive returned: the 7 bytes "abcde\r\n" read by twos end in a
            // piece of 1 byte, not 2.
            piece.resize(static_cast<qsizetype>(sender->receive(piece.data(), readSize)));
            pieces << piece;
        });
    }
};

struct SendLog {
    // One byte count per progress callback, in order of arrival, so both the chunk sizes and the
    // number of chunks can be compared.
    std::vector<std::int32_t> progress;
    int sent = 0;

    void attach(ComPort& port) {
        port.setOnSendProgress([this](ComPort*, std::int32_t count) { progress.push_back(count); });
        port.setOnDataSent([this](ComPort*) { ++sent; });
    }
};

// The assertion ends only this helper, not the calling test, which runs on with a recorded
// failure. A ComPortError from setOpen is not caught here and passes through to the caller.
void openOn(ComPort& port, const TezPtyPair& pty) {
    port.setPort(pty.port());
    port.setOpen(true);
    ASSERT_TRUE(port.open());
}

// Repeats every 23 bytes, by default 'A' to 'W', so it holds no line end and none of the markers
// '#', '$' and '!'. A chunk of 8192 bytes is not a multiple of 23 (it leaves 4), so a lost or
// swapped chunk breaks the sequence.
QByteArray pattern(int size, char base = 'A') {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(base + i % 23);
    return bytes;
}

// Returns the text of the ComPortError that the action raises. The fixed text for "no exception"
// matches none of the expected messages, so a refusal that fails to happen shows up as a mismatch.
// Other exception types are not caught and fail the test.
std::string message(const std::function<void()>& action) {
    try {
        action();
    } catch (const ComPortError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

} // namespace

TEST(TezComPort, SettingsStartAsDocumentedAndRxBufferMovesTheXonXoffLimits) {
    ComPort port;
    EXPECT_EQ(port.baudrate(), 9600);
    EXPECT_EQ(port.lineEnd(), "\r\n");
    EXPECT_EQ(port.txBuffer(), 8192u);
    EXPECT_EQ(port.flowCtrl().flags(), 0x1011);
    // The call is accepted but must have no effect: the version still reads "1.17" afterwards.
    port.setVersion("2.0");
    EXPECT_EQ(port.version(), "1.17");

    // Creation puts XOFF at half and XON at three quarters; a change swaps
    // them. Setting the same size keeps the creation values.
    struct Case {
        std::uint32_t rxBuffer;
        std::uint32_t xoff;
        std::uint32_t xon;
    };
    // The order matters because all cases share one port. 8192 equals the current size, so the
    // limits stay at 4096 and 6144; 4096 is a change and gives 3072 (three quarters) and 2048
    // (half). Putting 8192 later would make it a change as well, with other limits.
    for (const Case& c : {Case{8192, 4096, 6144}, Case{4096, 3072, 2048}, Case{100, 75, 50}}) {
        port.setRxBuffer(c.rxBuffer);
        EXPECT_EQ(port.xoffLimit(), c.xoff) << c.rxBuffer;
        EXPECT_EQ(port.xonLimit(), c.xon) << c.rxBuffer;
    }

    port.setRxTimeout(20);
    // The text is compared letter for letter, spelling included. The refused value must also leave
    // the earlier 20 in place.
    EXPECT_EQ(message([&] { port.setRxTimeout(-1); }), "Value can not be negatieve");
    EXPECT_EQ(port.rxTimeout(), 20);
}

// Each case starts from a new port with flags 0x1011, so the expected value is that start with
// only the setter's own bits changed. The RTS field shows why a setter must clear before it sets:
// handshake replaces 0x1000 by 0x2000 and gives 0x2011, while toggle has both bits and gives
// 0x3011.
TEST(TezComPort, FlowControlSettersOwnTheirFlagBits) {
    struct Case {
        const char* name;
        std::function<void(FlowCtrl&)> set;
        std::int32_t flags;
    };
    const Case cases[] = {
        {"RxDsrSensivity", [](FlowCtrl& f) { f.setRxDsrSensivity(true); }, 0x1051},
        {"DtrDisable", [](FlowCtrl& f) { f.setRxDtrControl(dtrDisable); }, 0x1001},
        {"DtrHandshake", [](FlowCtrl& f) { f.setRxDtrControl(dtrHandshake); }, 0x1021},
        {"RtsDisable", [](FlowCtrl& f) { f.setRxRtsControl(rtsDisable); }, 0x0011},
        {"RtsHandshake", [](FlowCtrl& f) { f.setRxRtsControl(rtsHandshake); }, 0x2011},
        {"RtsToggle", [](FlowCtrl& f) { f.setRxRtsControl(rtsToggle); }, 0x3011},
        {"TxContinueXoff", [](FlowCtrl& f) { f.setTxContinueXoff(true); }, 0x1091},
        {"TxCtsFlow", [](FlowCtrl& f) { f.setTxCtsFlow(true); }, 0x1015},
        {"TxDsrFlow", [](FlowCtrl& f) { f.setTxDsrFlow(true); }, 0x1019},
        {"XonXoff", [](FlowCtrl& f) { f.setXonXoff(true); }, 0x1311},
    };
    for (const Case& c : cases) {
        ComPort port;
        c.set(port.flowCtrl());
        EXPECT_EQ(port.flowCtrl().flags(), c.flags) << c.name;
    }
}

// The same two rules are checked on every path that could break them: at open, and at either
// setter while the port is open. While it is closed the settings may contradict each other for a
// time, so they can be made in any order.
TEST(TezComPort, RefusesSettingsThatWouldStallTheReceiveOrSendLoop) {
    struct Case {
        const char* name;
        std::function<void(ComPort&, TezPtyPair&)> setup;
        std::function<void(ComPort&)> action;
        const char* expected;
        // Runs after the refusal and must find the old state: a setter has to check before it
        // stores, and a refused open must leave the port closed.
        std::function<bool(ComPort&)> unchanged;
    };
    const Case cases[] = {
        {"EmptyLineEndAtOpen",
         [](ComPort& p, TezPtyPair& pty) {
             p.setLineMode(true);
             p.setLineEnd("");
             p.setPort(pty.port());
         },
         [](ComPort& p) { p.setOpen(true); }, "LineEnd must not be empty in line mode",
         [](ComPort& p) { return !p.open(); }},
        {"EmptyLineEndWhileOpenInLineMode",
         [](ComPort& p, TezPtyPair& pty) {
             p.setLineMode(true);
             openOn(p, pty);
         },
         [](ComPort& p) { p.setLineEnd(""); }, "LineEnd must not be empty in line mode",
         [](ComPort& p) { return p.lineEnd() == "\r\n"; }},
        {"LineModeOnWithEmptyLineEnd",
         [](ComPort& p, TezPtyPair& pty) {
             // With line mode off an empty line end is allowed, even for an open port. The refusal
             // is due only when line mode is switched on.
             p.setLineEnd("");
             openOn(p, pty);
         },
         [](ComPort& p) { p.setLineMode(true); }, "LineEnd must not be empty in line mode",
         [](ComPort& p) { return !p.lineMode(); }},
        {"ThresholdWithoutAmountAtOpen",
         [](ComPort& p, TezPtyPair& pty) {
             // Accepted without an amount because the port is still closed; the check comes with
             // setOpen.
             p.setRxThresholdUse(true);
             p.setPort(pty.port());
         },
         [](ComPort& p) { p.setOpen(true); },
         "RxThresholdAmount must be at least 1 in threshold mode",
         [](ComPort& p) { return !p.open(); }},
        {"ThresholdOnWithoutAmountWhileOpen", [](ComPort& p, TezPtyPair& pty) { openOn(p, pty); },
         [](ComPort& p) { p.setRxThresholdUse(true); },
         "RxThresholdAmount must be at least 1 in threshold mode",
         [](ComPort& p) { return !p.rxThresholdUse(); }},
        {"AmountZeroWhileThresholdIsOn",
         [](ComPort& p, TezPtyPair& pty) {
             p.setRxThresholdUse(true); // either order is fine while closed
             p.setRxThresholdAmount(4);
             openOn(p, pty);
         },
         [](ComPort& p) { p.setRxThresholdAmount(0); },
         "RxThresholdAmount must be at least 1 in threshold mode",
         [](ComPort& p) { return p.rxThresholdAmount() == 4; }},
        {"TxBufferZero", [](ComPort&, TezPtyPair&) {}, [](ComPort& p) { p.setTxBuffer(0); },
         "TxBuffer must be at least 1", [](ComPort& p) { return p.txBuffer() == 8192; }},
    };
    for (const Case& c : cases) {
        // Declared before the port, so the port is destroyed first and does not outlive the device
        // it may still have open.
        TezPtyPair pty(portNumber);
        ComPort port;
        c.setup(port, pty);
        // Only the action runs inside message. An exception during setup is therefore not mistaken
        // for the refusal under test.
        EXPECT_EQ(message([&] { c.action(port); }), c.expected) << c.name;
        EXPECT_TRUE(c.unchanged(port)) << c.name;
    }
}

TEST(TezComPort, MissingPortRaisesWithThePathTriedAndStaysClosed) {
    TezPortDir dir;
    dir.link(99, dir.path() + "/unplugged-adapter");
    struct Case {
        int port;
        QString path;
    };
    // A dangling link names the configured entry; without an entry the
    // built-in device name is tried.
    for (const Case& c : {Case{99, dir.path() + "/COM99"}, Case{250, "/dev/ttyS249"}}) {
        ComPort port;
        port.setPort(c.port);
        EXPECT_EQ(message([&] { port.setOpen(true); }),
                  ("Cannot open port '" + c.path + "'").toStdString());
        EXPECT_FALSE(port.open());
        EXPECT_EQ(message([&] { port.sendStr("*idn?\n"); }), "Port not open");
        // On a closed port the receive side answers as if nothing had arrived, while sending
        // raises.
        EXPECT_EQ(port.getRxCount(), 0u);
        EXPECT_EQ(port.receiveStr(), "");
    }
}

TEST(TezComPort, ReceiveModesOfferWhatTheirRuleSays) {
    struct Step {
        QByteArray write;
        QList<QByteArray> expected; // every piece offered so far
    };
    // The mode is applied before the port opens. A readSize of 0 lets the handler take all that is
    // offered; a positive one leaves a rest, which has to be offered again without new input.
    struct Case {
        const char* name;
        std::function<void(ComPort&)> mode;
        int readSize;
        std::vector<Step> steps;
    };
    const auto line = [](ComPort& p) { p.setLineMode(true); };
    // In the threshold case 10 bytes with an amount of 4 give "0123" and "4567", and "89" is held
    // back. The next write of "ab" completes it to "89ab". With "#" as line end, "\r\n" is
    // ordinary data and stays inside the piece.
    const Case cases[] = {
        {"TwoLinesInOneRead", line, 0, {{"ab\r\ncd\r\n", {"ab\r\n", "cd\r\n"}}}},
        {"LineEndSplitAcrossReads",
         line,
         0,
         {{"ab\r", {}}, {"\ncd", {"ab\r\n"}}, {"\r\n", {"ab\r\n", "cd\r\n"}}}},
        {"PartlyTakenLineIsOfferedAgainAtOnce",
         line,
         2,
         {{"abcde\r\n", {"ab", "cd", "e\r", "\n"}}}},
        {"OtherLineEnd",
         [](ComPort& p) {
             p.setLineEnd("#");
             p.setLineMode(true);
         },
         0,
         {{"a\r\nb#c", {"a\r\nb#"}}}},
        {"ThresholdBlocks",
         [](ComPort& p) {
             p.setRxThresholdAmount(4);
             p.setRxThresholdUse(true);
         },
         0,
         {{"0123456789", {"0123", "4567"}}, {"ab", {"0123", "4567", "89ab"}}}},
        {"Raw", [](ComPort&) {}, 0, {{"hello", {"hello"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TezPtyPair pty(portNumber);
        ComPort port;
        DataLog log;
        log.readSize = c.readSize;
        log.attach(port);
        c.mode(port);
        openOn(port, pty);
        for (const Step& s : c.steps) {
            pty.write(s.write);
            // Waiting here keeps the steps apart. Without it two writes could reach the port in
            // one read, and a line end split across reads would not be tested.
            ASSERT_TRUE(pty.waitInputTaken());
            // The receive count has to come to 0 even while an incomplete part such as "ab\r" or
            // "89" is held back.
            EXPECT_TRUE(tezWaitUntil(
                [&] { return log.pieces.size() >= s.expected.size() && port.getRxCount() == 0; }));
            tezPumpEvents(20);
            EXPECT_EQ(log.pieces, s.expected);
        }
    }
}

TEST(TezComPort, TimeoutModeDeliversABurstOnceAfterTheQuietGap) {
    TezPtyPair pty(portNumber);
    ComPort port;
    DataLog log;
    log.attach(port);
    port.setRxTimeout(50);
    openOn(port, pty);
    pty.write("abc");
    pty.write("def");
    pty.write("gh");
    EXPECT_TRUE(tezWaitUntil([&] { return !log.pieces.isEmpty(); }));
    // Four times the quiet gap of 50 ms, so a burst delivered in more than one part would show a
    // second piece.
    tezPumpEvents(200);
    EXPECT_EQ(log.pieces, QList<QByteArray>{"abcdefgh"});
}

TEST(TezComPort, ClosingFlushesTimeoutModeAndDropsAPartialLine) {
    TezPtyPair pty(portNumber);
    ComPort port;
    DataLog log;
    log.attach(port);

    // A minute is far longer than the test waits, so only the close can be what delivers "xyz".
    port.setRxTimeout(60000);
    openOn(port, pty);
    pty.write("xyz");
    ASSERT_TRUE(tezWaitUntil([&] { return port.getRxCount() == 3; }));
    port.setOpen(false);
    EXPECT_EQ(log.pieces, QList<QByteArray>{"xyz"});

    log.pieces.clear();
    // The time-out of 60000 is still set, so the prompt delivery below also shows that line mode
    // goes by the line end and not by the quiet gap.
    port.setLineMode(true);
    openOn(port, pty);
    pty.write("x\r\npart"); // one write: the partial line comes with the line
    ASSERT_TRUE(tezWaitUntil([&] { return !log.pieces.isEmpty(); }));
    ASSERT_TRUE(pty.waitInputTaken());
    port.setOpen(false);
    tezPumpEvents(20);
    EXPECT_EQ(log.pieces, QList<QByteArray>{"x\r\n"});
    openOn(port, pty);
    // Completes whatever the port still holds. Had "part" survived the close, the next piece would
    // be "part\r\n" instead of a bare line end.
    pty.write("\r\n");
    EXPECT_TRUE(tezWaitUntil([&] { return log.pieces.size() > 1; }));
    EXPECT_EQ(log.pieces, (QList<QByteArray>{"x\r\n", "\r\n"}));
}

TEST(TezComPort, CloseFromTheDataHandlerEndsTheDeliveryOfThatRead) {
    TezPtyPair pty(portNumber);
    ComPort port;
    QList<QByteArray> pieces;
    port.setOnDataAvailable([&](ComPort* sender) {
        pieces << sender->receiveStr();
        // Both lines come from one write, so the second may already be in the port when this close
        // runs. The delivery loop must notice the close after the handler returns and not offer
        // "cd\r\n".
        sender->setOpen(false);
    });
    port.setLineMode(true);
    openOn(port, pty);
    pty.write("ab\r\ncd\r\n");
    EXPECT_TRUE(tezWaitUntil([&] { return !pieces.isEmpty(); }));
    tezPumpEvents(50);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(pieces, QList<QByteArray>{"ab\r\n"});
}

TEST(TezComPort, SwitchingLineModeOffHandsOverTheLineOnOffer) {
    TezPtyPair pty(portNumber);
    ComPort port;
    int calls = 0;
    QList<QByteArray> pieces;
    port.setOnDataAvailable([&](ComPort* sender) {
        // The first call leaves the line unread and only changes the mode. Those 4 bytes must then
        // be offered once more as raw data, without new input, and after that no third call may
        // follow.
        if (++calls == 1) {
            sender->setLineMode(false);
            return;
        }
        pieces << sender->receiveStr();
    });
    port.setLineMode(true);
    openOn(port, pty);
    pty.write("ab\r\n");
    EXPECT_TRUE(tezWaitUntil([&] { return calls >= 2; }));
    tezPumpEvents(50);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(pieces, QList<QByteArray>{"ab\r\n"});
}

TEST(TezComPort, AHandlerThatRaisesLosesOnlyItsLine) {
    TezPtyPair pty(portNumber);
    ComPort port;
    QList<QByteArray> pieces;
    QStringList reported;
    int calls = 0;
    port.setOnDataAvailable([&](ComPort* sender) {
        // Raised before the line is read. Unlike a line that is only partly taken, this one is not
        // offered again: the port reports the exception through onBGException and goes on with
        // "two\r\n".
        if (++calls == 1)
            throw std::runtime_error("bad answer");
        pieces << sender->receiveStr();
    });
    port.setOnBGException(
        [&](ComPort*, const std::exception& e) { reported << QString::fromUtf8(e.what()); });
    port.setLineMode(true);
    openOn(port, pty);
    pty.write("one\r\ntwo\r\n");
    EXPECT_TRUE(tezWaitUntil([&] { return !pieces.isEmpty(); }));
    tezPumpEvents(20);
    EXPECT_EQ(pieces, QList<QByteArray>{"two\r\n"});
    EXPECT_EQ(reported, QStringList{"bad answer"});
}

TEST(TezComPort, LongSendGoesOutInChunksWithProgressThenOneDataSent) {
    TezPtyPair pty(portNumber);
    ComPort port;
    SendLog log;
    log.attach(port);
    openOn(port, pty);
    const QByteArray data = pattern(20000);
    EXPECT_EQ(port.send(data.constData(), static_cast<std::int32_t>(data.size())), 20000u);
    // An empty send returns 0 and must add neither a progress entry nor a second data-sent call.
    EXPECT_EQ(port.send(data.constData(), 0), 0u);
    EXPECT_EQ(pty.readFor(20000), data);
    EXPECT_TRUE(tezWaitUntil([&] { return log.sent > 0; }));
    tezPumpEvents(20);
    // The chunk size is the default TxBuffer of 8192: 20000 = 8192 + 8192 + 3616.
    EXPECT_EQ(log.progress, (std::vector<std::int32_t>{8192, 8192, 3616}));
    EXPECT_EQ(log.sent, 1);
}

TEST(TezComPort, SecondSendQueuesBehindTheChunkInFlightUnlessToldNotTo) {
    struct Case {
        PortOptions options;
        int whereSecondArrives;
        std::vector<std::int32_t> progress;
    };
    const QByteArray first = pattern(20000);
    // By default the second send joins the queue, so '#' comes at index 20000 and the last chunk
    // grows to 3617. With DontUseInternalBuffer it goes out as its own chunk right after the one
    // in flight, at index 8192, and the rest of the first send follows.
    for (const Case& c : {Case{0, 20000, {8192, 8192, 3617}},
                          Case{DontUseInternalBuffer, 8192, {8192, 1, 8192, 3616}}}) {
        SCOPED_TRACE(c.options);
        TezPtyPair pty(portNumber);
        ComPort port;
        SendLog log;
        log.attach(port);
        port.setPortOptions(c.options);
        openOn(port, pty);
        port.sendStr(first);
        port.sendStr("#");
        const QByteArray got = pty.readFor(20001);
        EXPECT_EQ(got.size(), 20001);
        EXPECT_EQ(got.indexOf('#'), c.whereSecondArrives);
        // With the marker taken out, the remaining bytes must equal the first send, so it was
        // split but not lost or reordered.
        EXPECT_EQ(QByteArray(got).remove(c.whereSecondArrives, 1), first);
        EXPECT_TRUE(tezWaitUntil([&] { return log.sent > 0; }));
        tezPumpEvents(20);
        EXPECT_EQ(log.progress, c.progress);
        EXPECT_EQ(log.sent, 1);
    }
}

TEST(TezComPort, SendsNobodyHearsOfKeepTheirOrderAndALaterHandlerHearsWhatIsInFlight) {
    TezPtyPair pty(portNumber);
    ComPort port;
    openOn(port, pty);
    // No send handlers: what is in flight is not watched, yet a long send
    // still goes out in chunks with later sends behind it.
    const QByteArray first = pattern(20000);
    port.sendStr(first);
    port.sendStr("#");
    port.sendStr("$");
    EXPECT_EQ(pty.readFor(20002), first + "#$");
    tezPumpEvents(20);
    port.sendStr("a");
    port.sendStr("b");
    EXPECT_EQ(pty.readFor(2), "ab");

    // A handler set while a chunk is in flight hears of that chunk.
    port.sendStr("xyz");
    SendLog log;
    // The event loop does not turn between the send and this call. Only the 3 bytes of "xyz" are
    // reported, not the sends that finished earlier.
    log.attach(port);
    EXPECT_TRUE(tezWaitUntil([&] { return log.sent > 0; }));
    EXPECT_EQ(log.progress, std::vector<std::int32_t>{3});
    EXPECT_EQ(pty.readFor(3), "xyz");
}

TEST(TezComPort, ReopenAfterACloseThatCutASendDoesNotWaitForTheOldOne) {
    TezPtyPair pty(portNumber);
    ComPort port;
    SendLog log;
    log.attach(port);
    openOn(port, pty);
    // The other side reads nothing: the pty fills and the transfer stalls.
    port.sendStr(pattern(20000));
    port.setOpen(false);
    openOn(port, pty);
    port.sendStr("!");
    QByteArray got;
    // Bytes of the cut send may still sit in the pty and come out first, so only the end of what
    // was read is checked.
    EXPECT_TRUE(tezWaitUntil([&] {
        got += pty.readAvailable();
        return got.endsWith('!') && log.sent > 0;
    }));
    tezPumpEvents(20);
    // The cut send must never be reported, neither at the close nor after the reopen; the 1 is the
    // "!" alone.
    EXPECT_EQ(log.progress, std::vector<std::int32_t>{1});
    EXPECT_EQ(log.sent, 1);
}

namespace {

// Counts the CPU time of all threads in the process, so a loop that spins on any of them is seen,
// while time spent asleep adds nothing.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the event loop itself (not a polling helper that sleeps between
// turns), so a source that keeps it busy shows as CPU time.
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray joined(const QList<QByteArray>& pieces) {
    QByteArray all;
    for (const QByteArray& piece : pieces)
        all += piece;
    return all;
}

} // namespace

TEST(TezComPort, UnplugIsReportedOnceWithoutSpinningAndCloseStillWorks) {
    TezPtyPair pty(portNumber);
    ComPort port;
    DataLog data;
    data.attach(port);
    std::vector<std::uint32_t> errors;
    port.setOnError([&](ComPort*, std::uint32_t error) { errors.push_back(error); });
    port.setLineMode(true);
    openOn(port, pty);
    pty.write("last\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return !data.pieces.isEmpty(); }));

    // Closing the other end is what the port sees as an unplugged line.
    pty.closeMaster();
    EXPECT_TRUE(tezWaitUntil([&] { return !errors.empty(); }));
    // Taken only after the error has arrived, so the cost of opening and of the first line is not
    // measured.
    const double before = processCpuSeconds();
    runEventLoop(2000);
    // A port left open on a dead line wakes the event loop without pause:
    // over half a second of these two even on a busy machine, against about
    // a millisecond when it is closed.
    EXPECT_LT(processCpuSeconds() - before, 0.1);
    // Compared after two seconds of event loop, so a hang-up reported again and again would show
    // as extra entries.
    EXPECT_EQ(errors, std::vector<std::uint32_t>{ComPort::CE_HANGUP});
    EXPECT_FALSE(port.open());
    EXPECT_TRUE(port.hungUp());

    // The port has already closed itself; closing it once more must be accepted and change
    // nothing.
    port.setOpen(false);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(message([&] { port.sendStr("more\r\n"); }), "Port not open");
    EXPECT_EQ(data.pieces, QList<QByteArray>{"last\r\n"});
}

TEST(TezComPort, ASourceThatNeverEndsALineOrPausesKeepsTheBufferBounded) {
    struct Case {
        const char* name;
        std::function<void(ComPort&)> mode;
        bool lastLineBeforeClose; // time-out mode hands it over at the close
    };
    const Case cases[] = {
        {"Line", [](ComPort& p) { p.setLineMode(true); }, true},
        {"Timeout", [](ComPort& p) { p.setRxTimeout(60000); }, false},
    };
    const QByteArray endless = pattern(1 << 20); // 1 MB without a line end
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TezPtyPair pty(portNumber);
        ComPort port;
        DataLog log;
        log.attach(port);
        std::vector<std::uint32_t> errors;
        port.setOnError([&](ComPort*, std::uint32_t error) { errors.push_back(error); });
        c.mode(port);
        openOn(port, pty);
        pty.write(endless + "end\r\n");
        // Line mode offers the final "end\r\n" (5 bytes) as soon as it is complete. Time-out mode
        // holds it until the close, so waiting for it here would run out.
        const qsizetype before = endless.size() + (c.lastLineBeforeClose ? 5 : 0);
        EXPECT_TRUE(tezWaitUntil([&] { return joined(log.pieces).size() >= before; }));
        port.setOpen(false);
        tezPumpEvents(20);
        EXPECT_EQ(joined(log.pieces), endless + "end\r\n");
        for (const QByteArray& piece : log.pieces)
            EXPECT_LE(piece.size(), qsizetype{ComPort::RX_LIMIT});
        // The endless part must come in full pieces of RX_LIMIT bytes; the one extra piece is the
        // closing "end\r\n".
        EXPECT_EQ(log.pieces.size(), (1 << 20) / ComPort::RX_LIMIT + 1);
        // One report is expected for the whole run, not one for each piece that the limit forces
        // out.
        EXPECT_EQ(errors, std::vector<std::uint32_t>{ComPort::CE_RXLIMIT});
    }
}
