/*
 * Drives a TTezComPort through a pseudo-terminal: a test writes or reads at the pty end and checks
 * what the port's handlers recorded. A receive thread takes the bytes in, while the handlers run
 * when the test's thread handles events or closes the port, so tests wait for a condition and then
 * pump a little longer to catch a surplus call. Handlers are attached before the port opens, so no
 * early call is missed, and the port is declared after the pty so that it is destroyed first.
 */
#include "ptypair.h"
#include "tezcomport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <vector>

namespace {

constexpr int PortNumber = 5;

// Records what OnDataAvailable was offered; reads with ReceiveStr, or in
// pieces of ReadSize bytes when that is set.
struct DataLog {
    QList<QByteArray> Pieces;
    int ReadSize = 0;

    void Attach(TTezComPort& Port) {
        Port.SetOnDataAvailable([this](TTezComPort* Sender) {
            if (ReadSize <= 0) {
                Pieces << Sender->ReceiveStr();
                return;
            }
            QByteArray Piece(ReadSize, '\0');
            // Receive returns how many bytes it took, and the piece is cut to that: with ReadSize
            // 2, the last read of the seven bytes abcde\r\n logs just \n.
            Piece.resize(static_cast<qsizetype>(Sender->Receive(Piece.data(), ReadSize)));
            Pieces << Piece;
        });
    }
};

struct SendLog {
    std::vector<std::int32_t> Progress;
    int Sent = 0;

    void Attach(TTezComPort& Port) {
        Port.SetOnSendProgress(
            [this](TTezComPort*, std::int32_t Count) { Progress.push_back(Count); });
        Port.SetOnDataSent([this](TTezComPort*) { ++Sent; });
    }
};

void OpenOn(TTezComPort& Port, const TezPtyPair& Pty) {
    Port.SetPort(Pty.Port());
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
}

// Cycles through 23 characters, A to W by default, so neither # nor ! occurs and a test can find
// those markers in the stream. 8192 is no multiple of 23 (it leaves 4), so a lost or doubled chunk
// shifts the letters and shows up in a comparison.
QByteArray Pattern(int Size, char Base = 'A') {
    QByteArray Bytes(Size, '\0');
    for (int I = 0; I < Size; ++I)
        Bytes[I] = static_cast<char>(Base + I % 23);
    return Bytes;
}

// Waits (without handling events) until the receive thread offers bytes.
bool WaitOffered(const TTezComPort& Port, std::uint32_t Count) {
    // Gives up after about 10 seconds (10000 steps of 1 ms) and accepts only the exact number:
    // pass the full size of the offer, since a count that jumps past it is not matched.
    for (int I = 0; I < 10000; ++I) {
        if (Port.GetRxCount() == Count)
            return true;
        usleep(1000);
    }
    return false;
}

std::string Message(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const ETezComPort& E) {
        return E.what();
    }
    return "(nothing raised)";
}

} // namespace

TEST(TezComPort, SettingsStartAsDocumentedAndRxBufferMovesTheXonXoffLimits) {
    TTezComPort Port;
    EXPECT_EQ(Port.Baudrate(), 9600);
    EXPECT_EQ(Port.LineEnd(), "\r\n");
    EXPECT_EQ(Port.TxBuffer(), 8192u);
    EXPECT_EQ(Port.FlowCtrl().Flags(), 0x1011);
    // The setter accepts a value and drops it: Version still reads 1.17.
    Port.SetVersion("2.0");
    EXPECT_EQ(Port.Version(), "1.17");

    // Creation puts XOFF at half and XON at three quarters; a change swaps
    // them. Setting the same size keeps the creation values.
    struct Case {
        std::uint32_t RxBuffer;
        std::uint32_t Xoff;
        std::uint32_t Xon;
    };
    // The cases share one port, so their order counts: 8192 equals the creation size only while it
    // comes first. After that XOFF gets three quarters and XON half, as 100 gives 75 and 50.
    for (const Case& C : {Case{8192, 4096, 6144}, Case{4096, 3072, 2048}, Case{100, 75, 50}}) {
        Port.SetRxBuffer(C.RxBuffer);
        EXPECT_EQ(Port.XoffLimit(), C.Xoff) << C.RxBuffer;
        EXPECT_EQ(Port.XonLimit(), C.Xon) << C.RxBuffer;
    }

    Port.SetRxTimeout(20);
    EXPECT_EQ(Message([&] { Port.SetRxTimeout(-1); }), "Value can not be negatieve");
    EXPECT_EQ(Port.RxTimeout(), 20);
}

TEST(TezComPort, FlowControlSettersOwnTheirFlagBits) {
    struct Case {
        const char* Name;
        std::function<void(TFlowCtrl&)> Set;
        std::int32_t Flags;
    };
    // A new port starts at 0x1011. Two-bit fields are replaced, not ORed in: DTR lives in 0x0030,
    // so handshake turns 0x10 into 0x20 and gives 0x1021, while RTS lives in 0x3000 and toggle
    // sets both bits. The others add bits of their own, such as 0x0300 for XonXoff.
    const Case Cases[] = {
        {"RxDsrSensivity", [](TFlowCtrl& F) { F.SetRxDsrSensivity(true); }, 0x1051},
        {"DtrDisable", [](TFlowCtrl& F) { F.SetRxDtrControl(dtrDisable); }, 0x1001},
        {"DtrHandshake", [](TFlowCtrl& F) { F.SetRxDtrControl(dtrHandshake); }, 0x1021},
        {"RtsDisable", [](TFlowCtrl& F) { F.SetRxRtsControl(rtsDisable); }, 0x0011},
        {"RtsHandshake", [](TFlowCtrl& F) { F.SetRxRtsControl(rtsHandshake); }, 0x2011},
        {"RtsToggle", [](TFlowCtrl& F) { F.SetRxRtsControl(rtsToggle); }, 0x3011},
        {"TxContinueXoff", [](TFlowCtrl& F) { F.SetTxContinueXoff(true); }, 0x1091},
        {"TxCtsFlow", [](TFlowCtrl& F) { F.SetTxCtsFlow(true); }, 0x1015},
        {"TxDsrFlow", [](TFlowCtrl& F) { F.SetTxDsrFlow(true); }, 0x1019},
        {"XonXoff", [](TFlowCtrl& F) { F.SetXonXoff(true); }, 0x1311},
    };
    for (const Case& C : Cases) {
        TTezComPort Port;
        C.Set(Port.FlowCtrl());
        EXPECT_EQ(Port.FlowCtrl().Flags(), C.Flags) << C.Name;
    }
}

TEST(TezComPort, RefusesSettingsThatWouldStallTheReceiveOrSendLoop) {
    // Setup brings the port into a state that is still allowed, Action must raise Expected, and
    // Unchanged then checks that the refused call left the setting or the closed port as it was.
    struct Case {
        const char* Name;
        std::function<void(TTezComPort&, TezPtyPair&)> Setup;
        std::function<void(TTezComPort&)> Action;
        const char* Expected;
        std::function<bool(TTezComPort&)> Unchanged;
    };
    const Case Cases[] = {
        {"EmptyLineEndAtOpen",
         [](TTezComPort& P, TezPtyPair& Pty) {
             // While closed, the port accepts the clashing pair; the check falls at SetOpen, which
             // has to refuse before the port counts as open.
             P.SetLineMode(true);
             P.SetLineEnd("");
             P.SetPort(Pty.Port());
         },
         [](TTezComPort& P) { P.SetOpen(true); }, "LineEnd must not be empty in line mode",
         [](TTezComPort& P) { return !P.Open(); }},
        {"EmptyLineEndWhileOpenInLineMode",
         [](TTezComPort& P, TezPtyPair& Pty) {
             P.SetLineMode(true);
             OpenOn(P, Pty);
         },
         [](TTezComPort& P) { P.SetLineEnd(""); }, "LineEnd must not be empty in line mode",
         [](TTezComPort& P) { return P.LineEnd() == "\r\n"; }},
        {"LineModeOnWithEmptyLineEnd",
         [](TTezComPort& P, TezPtyPair& Pty) {
             P.SetLineEnd("");
             OpenOn(P, Pty);
         },
         [](TTezComPort& P) { P.SetLineMode(true); }, "LineEnd must not be empty in line mode",
         [](TTezComPort& P) { return !P.LineMode(); }},
        {"ThresholdWithoutAmountAtOpen",
         [](TTezComPort& P, TezPtyPair& Pty) {
             P.SetRxThresholdUse(true);
             P.SetPort(Pty.Port());
         },
         [](TTezComPort& P) { P.SetOpen(true); },
         "RxThresholdAmount must be at least 1 in threshold mode",
         [](TTezComPort& P) { return !P.Open(); }},
        {"ThresholdOnWithoutAmountWhileOpen",
         [](TTezComPort& P, TezPtyPair& Pty) { OpenOn(P, Pty); },
         [](TTezComPort& P) { P.SetRxThresholdUse(true); },
         "RxThresholdAmount must be at least 1 in threshold mode",
         [](TTezComPort& P) { return !P.RxThresholdUse(); }},
        {"AmountZeroWhileThresholdIsOn",
         [](TTezComPort& P, TezPtyPair& Pty) {
             P.SetRxThresholdUse(true); // either order is fine while closed
             P.SetRxThresholdAmount(4);
             OpenOn(P, Pty);
         },
         [](TTezComPort& P) { P.SetRxThresholdAmount(0); },
         "RxThresholdAmount must be at least 1 in threshold mode",
         [](TTezComPort& P) { return P.RxThresholdAmount() == 4; }},
        {"TxBufferZero", [](TTezComPort&, TezPtyPair&) {}, [](TTezComPort& P) { P.SetTxBuffer(0); },
         "TxBuffer must be at least 1", [](TTezComPort& P) { return P.TxBuffer() == 8192; }},
    };
    for (const Case& C : Cases) {
        TezPtyPair Pty(PortNumber);
        TTezComPort Port;
        C.Setup(Port, Pty);
        EXPECT_EQ(Message([&] { C.Action(Port); }), C.Expected) << C.Name;
        EXPECT_TRUE(C.Unchanged(Port)) << C.Name;
    }
}

TEST(TezComPort, MissingPortRaisesWithThePathTriedAndStaysClosed) {
    TezPortDir Dir;
    Dir.Link(99, Dir.Path() + "/unplugged-adapter");
    struct Case {
        int Port;
        QString Path;
    };
    // A dangling link names the configured entry; without an entry the
    // built-in device name is tried.
    for (const Case& C : {Case{99, Dir.Path() + "/COM99"}, Case{250, "/dev/ttyS249"}}) {
        // The fallback name counts from 0 while port numbers count from 1, so 250 becomes ttyS249.
        TTezComPort Port;
        Port.SetPort(C.Port);
        EXPECT_EQ(Message([&] { Port.SetOpen(true); }),
                  ("Cannot open port '" + C.Path + "'").toStdString());
        EXPECT_FALSE(Port.Open());
        EXPECT_EQ(Message([&] { Port.SendStr("*idn?\n"); }), "Port not open");
        EXPECT_EQ(Port.GetRxCount(), 0u);
        EXPECT_EQ(Port.ReceiveStr(), "");
    }
}

TEST(TezComPort, ReceiveModesOfferWhatTheirRuleSays) {
    struct Step {
        QByteArray Write;
        QList<QByteArray> Expected; // every piece offered so far
    };
    struct Case {
        const char* Name;
        std::function<void(TTezComPort&)> Mode;
        int ReadSize;
        std::vector<Step> Steps;
    };
    const auto Line = [](TTezComPort& P) { P.SetLineMode(true); };
    const Case Cases[] = {
        {"TwoLinesInOneRead", Line, 0, {{"ab\r\ncd\r\n", {"ab\r\n", "cd\r\n"}}}},
        {"LineEndSplitAcrossReads",
         Line,
         0,
         {{"ab\r", {}}, {"\ncd", {"ab\r\n"}}, {"\r\n", {"ab\r\n", "cd\r\n"}}}},
        {"PartlyTakenLineIsOfferedAgainAtOnce",
         Line,
         2,
         {{"abcde\r\n", {"ab", "cd", "e\r", "\n"}}}},
        {"OtherLineEnd",
         [](TTezComPort& P) {
             P.SetLineEnd("#");
             P.SetLineMode(true);
         },
         0,
         {{"a\r\nb#c", {"a\r\nb#"}}}},
        {"ThresholdBlocks",
         [](TTezComPort& P) {
             // Ten bytes make two blocks of four; 89 stays back, not counted by GetRxCount, until
             // ab completes 89ab.
             P.SetRxThresholdAmount(4);
             P.SetRxThresholdUse(true);
         },
         0,
         {{"0123456789", {"0123", "4567"}}, {"ab", {"0123", "4567", "89ab"}}}},
        {"Raw", [](TTezComPort&) {}, 0, {{"hello", {"hello"}}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TezPtyPair Pty(PortNumber);
        TTezComPort Port;
        DataLog Log;
        Log.ReadSize = C.ReadSize;
        Log.Attach(Port);
        C.Mode(Port);
        OpenOn(Port, Pty);
        for (const Step& S : C.Steps) {
            Pty.Write(S.Write);
            // Needed above all where nothing is expected: after ab\r the wait below is satisfied
            // at once, so without this the next write could join the first and the line end would
            // not be split across reads.
            ASSERT_TRUE(Pty.WaitInputTaken());
            EXPECT_TRUE(TezWaitUntil(
                [&] { return Log.Pieces.size() >= S.Expected.size() && Port.GetRxCount() == 0; }));
            TezPumpEvents(20);
            EXPECT_EQ(Log.Pieces, S.Expected);
        }
    }
}

TEST(TezComPort, TimeoutModeDeliversABurstOnceAfterTheQuietGap) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    DataLog Log;
    Log.Attach(Port);
    // The gap must outlast the pauses between the three writes but end well inside the 200 ms
    // pumped below, where a second delivery would show.
    Port.SetRxTimeout(50);
    OpenOn(Port, Pty);
    Pty.Write("abc");
    Pty.Write("def");
    Pty.Write("gh");
    EXPECT_TRUE(TezWaitUntil([&] { return !Log.Pieces.isEmpty(); }));
    TezPumpEvents(200);
    EXPECT_EQ(Log.Pieces, QList<QByteArray>{"abcdefgh"});
}

TEST(TezComPort, ClosingFlushesTimeoutModeAndDropsAPartialLine) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    DataLog Log;
    Log.Attach(Port);

    // A minute of quiet is far longer than this test takes, so the delivery can come only from the
    // close.
    Port.SetRxTimeout(60000);
    OpenOn(Port, Pty);
    Pty.Write("xyz");
    ASSERT_TRUE(TezWaitUntil([&] { return Port.GetRxCount() == 3; }));
    Port.SetOpen(false);
    // No events are handled after the close, so the handler must have run inside SetOpen(false).
    EXPECT_EQ(Log.Pieces, QList<QByteArray>{"xyz"});

    Log.Pieces.clear();
    Port.SetLineMode(true);
    OpenOn(Port, Pty);
    Pty.Write("x\r\npart"); // one write: the partial line comes with the line
    ASSERT_TRUE(TezWaitUntil([&] { return !Log.Pieces.isEmpty(); }));
    // The port must have read part before the close; bytes left in the pty could turn up after the
    // reopen.
    ASSERT_TRUE(Pty.WaitInputTaken());
    Port.SetOpen(false);
    TezPumpEvents(20);
    EXPECT_EQ(Log.Pieces, QList<QByteArray>{"x\r\n"});
    OpenOn(Port, Pty);
    // A bare line end makes a leftover visible: had part been kept, this piece would read
    // part\r\n.
    Pty.Write("\r\n");
    EXPECT_TRUE(TezWaitUntil([&] { return Log.Pieces.size() > 1; }));
    EXPECT_EQ(Log.Pieces, (QList<QByteArray>{"x\r\n", "\r\n"}));
}

TEST(TezComPort, CloseDuringAPendingLineDeliveryNeitherHangsNorDeliversTwice) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    DataLog Log;
    Log.Attach(Port);
    Port.SetLineMode(true);
    OpenOn(Port, Pty);
    Pty.Write("ab\r\n");
    // The receive thread now waits for the GUI thread, which does not handle
    // events but closes the port.
    ASSERT_TRUE(WaitOffered(Port, 4));
    Port.SetOpen(false);
    EXPECT_FALSE(Port.Open());
    // A delivery still queued from before the close would run here and log the line a second time.
    TezPumpEvents(50);
    EXPECT_EQ(Log.Pieces, QList<QByteArray>{"ab\r\n"});
}

TEST(TezComPort, SwitchingLineModeOffHandsOverTheLineOnOffer) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    int Calls = 0;
    QList<QByteArray> Pieces;
    Port.SetOnDataAvailable([&](TTezComPort* Sender) {
        if (++Calls == 1) {
            // The handler leaves the four bytes unread; the port then offers them again in raw
            // mode, which accounts for exactly two calls.
            Sender->SetLineMode(false);
            return;
        }
        Pieces << Sender->ReceiveStr();
    });
    Port.SetLineMode(true);
    OpenOn(Port, Pty);
    Pty.Write("ab\r\n");
    EXPECT_TRUE(TezWaitUntil([&] { return Calls >= 2; }));
    TezPumpEvents(50);
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Pieces, QList<QByteArray>{"ab\r\n"});
}

TEST(TezComPort, AHandlerThatRaisesLosesOnlyItsLine) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    QList<QByteArray> Pieces;
    QStringList Reported;
    int Calls = 0;
    Port.SetOnDataAvailable([&](TTezComPort* Sender) {
        // Raised before anything is read, so one\r\n is still on offer. The port passes the
        // exception to OnBGException, drops that line and goes on with two\r\n.
        if (++Calls == 1)
            throw std::runtime_error("bad answer");
        Pieces << Sender->ReceiveStr();
    });
    Port.SetOnBGException(
        [&](TTezComPort*, const std::exception& E) { Reported << QString::fromUtf8(E.what()); });
    Port.SetLineMode(true);
    OpenOn(Port, Pty);
    Pty.Write("one\r\ntwo\r\n");
    EXPECT_TRUE(TezWaitUntil([&] { return !Pieces.isEmpty(); }));
    TezPumpEvents(20);
    EXPECT_EQ(Pieces, QList<QByteArray>{"two\r\n"});
    EXPECT_EQ(Reported, QStringList{"bad answer"});
}

TEST(TezComPort, LongSendGoesOutInChunksWithProgressThenOneDataSent) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    SendLog Log;
    Log.Attach(Port);
    OpenOn(Port, Pty);
    const QByteArray Data = Pattern(20000);
    // Send returns the full count before anyone reads from the pty, so it queues the data instead
    // of waiting for the transfer. The chunks are as large as TxBuffer: 20000 = 8192 + 8192 +
    // 3616.
    EXPECT_EQ(Port.Send(Data.constData(), static_cast<std::int32_t>(Data.size())), 20000u);
    EXPECT_EQ(Port.Send(Data.constData(), 0), 0u);
    EXPECT_EQ(Pty.ReadFor(20000), Data);
    EXPECT_TRUE(TezWaitUntil([&] { return Log.Sent > 0; }));
    TezPumpEvents(20);
    EXPECT_EQ(Log.Progress, (std::vector<std::int32_t>{8192, 8192, 3616}));
    EXPECT_EQ(Log.Sent, 1);
}

TEST(TezComPort, SecondSendQueuesBehindTheChunkInFlightUnlessToldNotTo) {
    struct Case {
        TPortOptions Options;
        int WhereSecondArrives;
        std::vector<std::int32_t> Progress;
    };
    const QByteArray First = Pattern(20000);
    // With 0 the # is appended to the data still waiting: it lands at offset 20000 and the last
    // chunk grows from 3616 to 3617. With DontUseInternalBuffer it goes out right after the first
    // chunk, at offset 8192, as a transfer of 1 byte, and the rest of the first send follows. Both
    // cases end in a single DataSent, once nothing is left.
    for (const Case& C : {Case{0, 20000, {8192, 8192, 3617}},
                          Case{DontUseInternalBuffer, 8192, {8192, 1, 8192, 3616}}}) {
        SCOPED_TRACE(C.Options);
        TezPtyPair Pty(PortNumber);
        TTezComPort Port;
        SendLog Log;
        Log.Attach(Port);
        Port.SetPortOptions(C.Options);
        OpenOn(Port, Pty);
        Port.SendStr(First);
        Port.SendStr("#");
        const QByteArray Got = Pty.ReadFor(20001);
        EXPECT_EQ(Got.size(), 20001);
        EXPECT_EQ(Got.indexOf('#'), C.WhereSecondArrives);
        EXPECT_EQ(QByteArray(Got).remove(C.WhereSecondArrives, 1), First);
        EXPECT_TRUE(TezWaitUntil([&] { return Log.Sent > 0; }));
        TezPumpEvents(20);
        EXPECT_EQ(Log.Progress, C.Progress);
        EXPECT_EQ(Log.Sent, 1);
    }
}

TEST(TezComPort, ReopenAfterACloseThatCutASendDoesNotWaitForTheOldOne) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    SendLog Log;
    Log.Attach(Port);
    OpenOn(Port, Pty);
    // The other side reads nothing: the pty fills and the transfer stalls.
    Port.SendStr(Pattern(20000));
    // The close drops the rest of the send without a DataSent, so the log below holds only the one
    // byte of the new send.
    Port.SetOpen(false);
    OpenOn(Port, Pty);
    Port.SendStr("!");
    QByteArray Got;
    EXPECT_TRUE(TezWaitUntil([&] {
        // Bytes of the cut send may still sit in the pty and come out first, so the loop collects
        // until the ! arrives.
        Got += Pty.ReadAvailable();
        return Got.endsWith('!') && Log.Sent > 0;
    }));
    TezPumpEvents(20);
    EXPECT_EQ(Log.Progress, std::vector<std::int32_t>{1});
    EXPECT_EQ(Log.Sent, 1);
}

namespace {

// CPU time (clock ticks) used so far by the thread with this name.
long ThreadTicks(const QString& Name) {
    for (const QString& Task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Comm("/proc/self/task/" + Task + "/comm");
        if (!Comm.open(QIODevice::ReadOnly) || Comm.readAll().trimmed() != Name.toLatin1())
            continue;
        QFile Stat("/proc/self/task/" + Task + "/stat");
        if (!Stat.open(QIODevice::ReadOnly))
            return -1;
        // Splitting after the last ) is needed because the name itself contains a space. The + 2
        // steps over the bracket and the space behind it, so index 11 is utime and 12 is stime.
        const QByteArray Line = Stat.readAll();
        // Fields after the command name (which ends with ')'): state is the
        // first, utime the 12th and stime the 13th.
        const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
        return Fields.value(11).toLong() + Fields.value(12).toLong();
    }
    return -1;
}

} // namespace

TEST(TezComPort, UnplugIsReportedOnceWithoutSpinningAndCloseStillWorks) {
    TezPtyPair Pty(PortNumber);
    TTezComPort Port;
    DataLog Data;
    Data.Attach(Port);
    std::vector<std::uint32_t> Errors;
    Port.SetOnError([&](TTezComPort*, std::uint32_t Error) { Errors.push_back(Error); });
    Port.SetLineMode(true);
    OpenOn(Port, Pty);
    Pty.Write("last\r\n");
    ASSERT_TRUE(TezWaitUntil([&] { return !Data.Pieces.isEmpty(); }));

    Pty.CloseMaster();
    EXPECT_TRUE(TezWaitUntil([&] { return !Errors.empty(); }));
    // Linux keeps at most 15 characters of a thread name, and TezComPort COM5 has exactly 15; with
    // a two-digit PortNumber the search would find no thread.
    const QString Thread = "TezComPort COM" + QString::number(PortNumber);
    const long Before = ThreadTicks(Thread);
    ASSERT_GE(Before, 0);
    TezPumpEvents(300);
    // A thread that kept polling the dead port would use most of a core.
    EXPECT_LT(ThreadTicks(Thread) - Before, 10);
    EXPECT_EQ(Errors, std::vector<std::uint32_t>{TTezComPort::CE_HANGUP});

    // After the hangup the port still counts as open: a send is accepted at its full 6 bytes
    // instead of raising, and SetOpen(false) has to finish although those bytes can no longer go
    // out.
    EXPECT_EQ(Port.SendStr("more\r\n"), 6u);
    Port.SetOpen(false);
    EXPECT_FALSE(Port.Open());
    EXPECT_EQ(Data.Pieces, QList<QByteArray>{"last\r\n"});
}
