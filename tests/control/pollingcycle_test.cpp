// The polling slot sequence, driven tick by tick through a recording link.
#include "pollingcycle.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace {

// Checks which slot the polling cycle visits on each tick and what it sends there, using a link
// that records lines instead of talking to a device. A test sets the layout and usually the slot
// counter, ticks, then compares the visited slots or the recorded lines. The counter holds the
// last slot done, so setting it lets a test start in mid-cycle. The missed-answer count and the
// lateness rule are checked by direct calls, without ticks.
class RecordingLink : public PollingLink {
public:
    void disconnectSource() override { ++disconnects; }
    void sendQuery(std::int32_t, const QByteArray& query) override { sent.push_back(query); }
    // The "!" marks commands, so queries and commands can share one list that keeps their order.
    void sendCommand(const QByteArray& command) override { sent.push_back("!" + command); }
    bool sendOneShot() override {
        const bool any = !oneShots.empty();
        // An entry is popped only after its send returns, so a throwing sendCommand leaves it at
        // the front of the queue.
        for (; !oneShots.empty(); oneShots.pop_front())
            sendCommand(oneShots.front());
        return any;
    }
    int disconnects = 0;
    std::vector<QByteArray> sent;
    // What the end slot sends.
    std::deque<QByteArray> oneShots;
};

class Polling : public ::testing::Test {
protected:
    // The layout the options answer selects.
    void layout(bool threePhase) {
        // The last measurement and parameter slots; one-phase cycles jump from 11 to 28,
        // three-phase ones run straight through from 27.
        cycle.measurementEnd = threePhase ? 27 : 11;
        cycle.parameterEnd = threePhase ? 63 : 45;
    }
    // Slots of the next N ticks.
    std::vector<int> tickSlots(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            cycle.tick(link);
            out.push_back(cycle.slot);
        }
        return out;
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> r;
        for (int s = from; s <= to; ++s)
            r.push_back(s);
        return r;
    }
    static std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
        std::vector<int> r;
        for (const auto& p : parts)
            r.insert(r.end(), p.begin(), p.end());
        return r;
    }

    PollingCycle cycle;
    RecordingLink link;
};

TEST_F(Polling, SlotSequenceAfterConnect) {
    struct Case {
        const char* name;
        bool threePhase;
        const char* options;
        std::vector<int> expected;
    };
    // Each sequence ends in slot 1 to show the wrap to the next cycle.
    const Case cases[] = {
        {"one-phase", false, "CR2",
         join({{31, 32}, range(34, 45), range(1, 11), {28, 29}, range(1, 11), {28, 29}, {1}})},
        {"one-phase with OT1", false, "OT1",
         join({{31, 32, 33}, range(34, 45), range(1, 11), {28, 29}, {1}})},
        {"three-phase", true, "3P",
         join({{31, 32}, range(34, 63), range(1, 29), range(1, 29), {1}})},
        {"three-phase with OT1", true, "3P,OT1",
         join({{31, 32, 33}, range(34, 63), range(1, 29), {1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cycle.reset();
        layout(false); // the start layout
        // Decides whether slot 33 is visited, so it must be set before the ticks get there;
        // without OT1, slot 32 is followed by 34.
        cycle.setOutput1(QByteArray(c.options).contains("OT1"));
        cycle.startConnection();
        // The options answer arrives between slots 32 and 33.
        std::vector<int> got = tickSlots(2);
        layout(c.threePhase);
        // Two ticks are already done, so the total matches the expected length.
        const std::vector<int> rest = tickSlots(static_cast<int>(c.expected.size()) - 2);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Polling, SendsTheTableQueryOfEachSlotAndNothingInSlots28And29) {
    layout(true);
    cycle.slotCounter = 0;
    tickSlots(29);
    // Slot n's query is at index n - 1: 29 ticks less the two silent slots leave 27.
    ASSERT_EQ(link.sent.size(), 27u);
    EXPECT_EQ(link.sent[0], "*tez?\n");
    EXPECT_EQ(link.sent[3], "meas:volt?\n");
    EXPECT_EQ(link.sent[26], "meas3:revpow?\n");
}

TEST_F(Polling, SetpointAtSlot5IsSentAtSlot29ThenParametersAreReadBack) {
    layout(true);
    cycle.slotCounter = 0;
    tickSlots(5);
    ASSERT_EQ(cycle.slot, 5);
    link.oneShots.push_back("SOUR:VOLTAC,230\n");
    link.sent.clear();
    const std::vector<int> got = tickSlots(24 + 30 + 1);
    EXPECT_EQ(got, join({range(6, 29), range(34, 63), {1}}));
    // Slots 6 to 27 send 22 queries, slot 29 the command, slots 34 to 63 30 read-backs and slot 1
    // one more query, so the command is at index 22.
    ASSERT_EQ(link.sent.size(), 22u + 1 + 30 + 1);
    EXPECT_EQ(link.sent[22], "!SOUR:VOLTAC,230\n");
    EXPECT_EQ(link.sent[23], "Sour:voltac?\n");
    EXPECT_TRUE(link.oneShots.empty());
}

TEST_F(Polling, PeakCurrentClearGoesInSlot28Once) {
    layout(false);
    cycle.slotCounter = 11;
    cycle.peakClearPending = true;
    tickSlots(1);
    EXPECT_EQ(cycle.slot, 28);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], "!SOUR:CURRCLR\n");
    EXPECT_FALSE(cycle.peakClearPending);
    // Slots 29, 1 to 11 and 28 again: only the 11 measurement slots send, as the clear is no
    // longer pending and no one-shot is queued.
    tickSlots(13);
    EXPECT_EQ(link.sent.size(), 1u + 11);
}

TEST_F(Polling, ThreeMissedStatusAnswersInARowDisconnect) {
    cycle.statusAnswered(false, link);
    cycle.statusAnswered(false, link);
    // Two misses, an answer and two misses stay below the limit; only the next miss is the third
    // in a row.
    cycle.statusAnswered(true, link);
    cycle.statusAnswered(false, link);
    cycle.statusAnswered(false, link);
    EXPECT_EQ(link.disconnects, 0) << "an answer in between starts the count again";
    cycle.statusAnswered(false, link);
    EXPECT_EQ(link.disconnects, 1);
}

TEST_F(Polling, OnlyATickLaterThanATickAndItsSlackIsLate) {
    EXPECT_FALSE(PollingCycle::tickLate(-1, 5000)) << "the first tick";
    EXPECT_FALSE(PollingCycle::tickLate(1000, 1060));
    // A gap of 62 ms is still on time, 63 ms is the first late one.
    EXPECT_FALSE(PollingCycle::tickLate(1000, 1062));
    EXPECT_TRUE(PollingCycle::tickLate(1000, 1063));
    EXPECT_TRUE(PollingCycle::tickLate(1000, 1130));
}

TEST_F(Polling, AnExceptionEndsTheTickWhereItStands) {
    // The inherited sendOneShot calls this override, so the throw comes from inside slot 29.
    struct FailingLink : RecordingLink {
        void sendCommand(const QByteArray&) override { throw std::runtime_error("closed"); }
    } failing;
    layout(false);
    cycle.slotCounter = 28;
    failing.oneShots.push_back("OUTP,1\n");
    EXPECT_THROW(cycle.tick(failing), std::runtime_error);
    // Still pending; the cycle went on to the next measurement cycle.
    EXPECT_EQ(failing.oneShots.size(), 1u);
    cycle.tick(link);
    EXPECT_EQ(cycle.slot, 1);
}

} // namespace
