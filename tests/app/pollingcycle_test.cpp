// The polling slot sequence, driven tick by tick through a recording link.
#include "identity.h"
#include "pollingcycle.h"
#include "setpointcommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps what the cycle sends, in order. Commands are stored with a leading "!", so a test can tell
// them from queries in the one list.
class TRecordingLink : public TPollingLink {
public:
    void Disconnect() override { ++Disconnects; }
    void SendQuery(const QByteArray& Query) override { Sent.push_back(Query); }
    void SendCommand(const QByteArray& Command) override { Sent.push_back("!" + Command); }
    int Disconnects = 0;
    std::vector<QByteArray> Sent;
};

class Polling : public ::testing::Test {
protected:
    void SetUp() override {
        // The layout, the options text and the pending commands are globals, so what one test
        // leaves there would reach the next. Cycle and Link need no reset, since gtest builds a
        // new fixture for each test.
        ResetPollingGlobals();
        ResetIdentityGlobals();
    }
    // The layout the options answer selects.
    static void Layout(bool ThreePhase) {
        MEAS_END = ThreePhase ? 27 : 11;
        PARA_END = ThreePhase ? 63 : 45;
    }
    // Slots of the next N ticks; every status query is answered.
    std::vector<int> Slots(int N) {
        std::vector<int> Out;
        for (int I = 0; I < N; ++I) {
            Cycle.Tick(Link);
            Out.push_back(Cycle.CMD);
            // Clearing the flag stands for the answer to the query of slot 1; left set, it would
            // make the next tick disconnect.
            if (Cycle.CMD == 1)
                AUTO_DISCONNECT = false;
        }
        return Out;
    }
    static std::vector<int> Range(int From, int To) {
        std::vector<int> R;
        for (int S = From; S <= To; ++S)
            R.push_back(S);
        return R;
    }
    static std::vector<int> Join(std::initializer_list<std::vector<int>> Parts) {
        std::vector<int> R;
        for (const auto& P : Parts)
            R.insert(R.end(), P.begin(), P.end());
        return R;
    }

    TPollingCycle Cycle;
    TRecordingLink Link;
};

TEST_F(Polling, SlotSequenceAfterConnect) {
    struct Case {
        const char* Name;
        bool ThreePhase;
        const char* Options;
        std::vector<int> Expected;
    };
    // Slot 33 is taken only with OT1 in the options, then the parameters run from 34 to PARA_END.
    // One phase measures slots 1 to 11 and jumps to 28 and 29; three phases measure to 27 and so
    // run on to 29 without a gap.
    const Case Cases[] = {
        {"one-phase", false, "CR2",
         Join({{31, 32}, Range(34, 45), Range(1, 11), {28, 29}, Range(1, 11), {28, 29}, {1}})},
        {"one-phase with OT1", false, "OT1",
         Join({{31, 32, 33}, Range(34, 45), Range(1, 11), {28, 29}, {1}})},
        {"three-phase", true, "3P",
         Join({{31, 32}, Range(34, 63), Range(1, 29), Range(1, 29), {1}})},
        {"three-phase with OT1", true, "3P,OT1",
         Join({{31, 32, 33}, Range(34, 63), Range(1, 29), {1}})},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ResetPollingGlobals();
        Cycle.Reset();
        Layout(false); // the start layout
        OPT_STR = C.Options;
        Cycle.Connect();
        // The options answer arrives between slots 32 and 33.
        std::vector<int> Got = Slots(2);
        Layout(C.ThreePhase);
        const std::vector<int> Rest = Slots(static_cast<int>(C.Expected.size()) - 2);
        Got.insert(Got.end(), Rest.begin(), Rest.end());
        EXPECT_EQ(Got, C.Expected);
    }
}

TEST_F(Polling, SendsTheTableQueryOfEachSlotAndNothingInSlots28And29) {
    Layout(true);
    Cycle.CMD_COUNT = 0;
    Slots(29);
    // Slots 1 to 27 send one query each, so the list index is the slot less one: Sent[3] is slot
    // 4.
    ASSERT_EQ(Link.Sent.size(), 27u);
    EXPECT_EQ(Link.Sent[0], "*tez?\n");
    EXPECT_EQ(Link.Sent[3], "meas:volt?\n");
    EXPECT_EQ(Link.Sent[26], "meas3:revpow?\n");
}

TEST_F(Polling, SetpointAtSlot5IsSentAtSlot29ThenParametersAreReadBack) {
    Layout(true);
    Cycle.CMD_COUNT = 0;
    Slots(5);
    ASSERT_EQ(Cycle.CMD, 5);
    QueueCommand("SOUR:VOLTAC,230\n");
    Link.Sent.clear();
    // 24 ticks finish slots 6 to 29, 30 read the parameters 34 to 63 and one starts the next
    // cycle. The 22 queries of slots 6 to 27 go out first, which puts the command at index 22.
    const std::vector<int> Got = Slots(24 + 30 + 1);
    EXPECT_EQ(Got, Join({Range(6, 29), Range(34, 63), {1}}));
    ASSERT_EQ(Link.Sent.size(), 22u + 1 + 30 + 1);
    EXPECT_EQ(Link.Sent[22], "!SOUR:VOLTAC,230\n");
    EXPECT_EQ(Link.Sent[23], "Sour:voltac?\n");
    EXPECT_FALSE(DO_TIME_CMD);
}

TEST_F(Polling, OnlyTheLastOfTwoSetpointsInOneCycleIsSent) {
    Layout(false);
    Cycle.CMD_COUNT = 0;
    Slots(2);
    QueueCommand("OUTP,1\n");
    Slots(3);
    QueueCommand("OUTP:AUX,1\n");
    // From slot 5 these ticks run through 6 to 11, 28, 29 and seven parameter slots, so they pass
    // slot 29, where the pending command goes out.
    Slots(15);
    int Commands = 0;
    for (const QByteArray& S : Link.Sent)
        if (S.startsWith('!')) {
            ++Commands;
            EXPECT_EQ(S, "!OUTP:AUX,1\n");
        }
    EXPECT_EQ(Commands, 1);
}

TEST_F(Polling, OneShotCommandIsWrittenAsWindows1252) {
    Layout(false);
    // The next tick takes slot 29. The degree sign has to leave as the single byte B0, not as the
    // two bytes of UTF-8.
    Cycle.CMD_COUNT = 28;
    QueueCommand(QString("SOUR2:PHAS,120.0") + QChar(0xB0) + "\n");
    Slots(1);
    ASSERT_EQ(Link.Sent.size(), 1u);
    EXPECT_EQ(Link.Sent[0], "!SOUR2:PHAS,120.0\xB0\n");
}

TEST_F(Polling, PeakCurrentClearGoesInSlot28Once) {
    Layout(false);
    Cycle.CMD_COUNT = 11;
    DO_IPCLR_CMD = true;
    Slots(1);
    EXPECT_EQ(Cycle.CMD, 28);
    ASSERT_EQ(Link.Sent.size(), 1u);
    EXPECT_EQ(Link.Sent[0], "!SOUR:CURRCLR\n");
    EXPECT_FALSE(DO_IPCLR_CMD);
    // These are 29, 1 to 11 and 28 again: eleven queries and no second clear, because the flag was
    // reset when it was sent.
    Slots(13);
    EXPECT_EQ(Link.Sent.size(), 1u + 11);
}

TEST_F(Polling, UnansweredStatusQueryDisconnectsAtTheNextTickWhichStillRuns) {
    Layout(false);
    Cycle.CMD_COUNT = 0;
    // The status query sets the flag, and the test leaves it set, as if no answer came. The next
    // tick then disconnects and still sends the query of slot 2.
    Cycle.Tick(Link);
    EXPECT_TRUE(AUTO_DISCONNECT);
    EXPECT_EQ(Link.Disconnects, 0);
    Cycle.Tick(Link);
    EXPECT_EQ(Link.Disconnects, 1);
    EXPECT_EQ(Cycle.CMD, 2);
    EXPECT_EQ(Link.Sent.back(), "outp:stat?\n");
}

TEST_F(Polling, AnExceptionEndsTheTickWhereItStands) {
    struct TFailingLink : TRecordingLink {
        void SendCommand(const QByteArray&) override { throw std::runtime_error("closed"); }
    } Failing;
    Layout(false);
    Cycle.CMD_COUNT = 28;
    QueueCommand("OUTP,1\n");
    EXPECT_THROW(Cycle.Tick(Failing), std::runtime_error);
    // Still pending; the cycle went on to the next measurement cycle.
    EXPECT_TRUE(DO_TIME_CMD);
    // The slot had moved on before the send failed, so this tick takes slot 1 and not 29 again.
    Cycle.Tick(Link);
    EXPECT_EQ(Cycle.CMD, 1);
}

} // namespace
