// Matching answers to queries by time: which line is whose answer, and when
// the next query may go, on a clock the test drives.
#include "answermatcher.h"
#include "manualclock.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using LineIs = AnswerMatcher::LineIs;

constexpr int TIMEOUT = 200;

class AnswerMatcherTest : public ::testing::Test {
protected:
    // Advances the clock to the first moment the next query may go and
    // sends it; returns the gap to the previous query.
    std::int64_t sendWhenAllowed() {
        const std::int64_t before = lastSentMs;
        while (!matcher.maySend()) {
            clock.advanceMs(1);
        }
        matcher.querySent(TIMEOUT);
        lastSentMs = clock.monotonicMs();
        return lastSentMs - before;
    }

    ManualClock clock;
    AnswerMatcher matcher{clock};
    std::int64_t lastSentMs = 0;
};

TEST_F(AnswerMatcherTest, QueriesGoOneTickApartAndOnlyAfterTheAnswer) {
    EXPECT_TRUE(matcher.maySend()) << "the first query goes at once";
    matcher.querySent(TIMEOUT);
    clock.advanceMs(20);
    EXPECT_FALSE(matcher.maySend()) << "a query waits";
    EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    EXPECT_FALSE(matcher.maySend()) << "answered, but less than a tick after the query";
    clock.advanceMs(39);
    EXPECT_FALSE(matcher.maySend());
    clock.advanceMs(1);
    EXPECT_TRUE(matcher.maySend());

    // An answer slower than a tick holds the next query until it comes.
    matcher.querySent(TIMEOUT);
    clock.advanceMs(150);
    EXPECT_FALSE(matcher.maySend());
    EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    EXPECT_TRUE(matcher.maySend());
}

// A script's query between two polling queries: it goes once the answer is
// in, and the next polling query still keeps its tick from the one before.
// After a stray both wait for the quiet time-out.
TEST_F(AnswerMatcherTest, AQueryOutsideThePollingGoesOnceTheLinkIsFree) {
    matcher.querySent(TIMEOUT);
    clock.advanceMs(10);
    EXPECT_FALSE(matcher.maySend(false)) << "the polling query waits for its answer";
    EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    EXPECT_TRUE(matcher.maySend(false));
    matcher.querySent(TIMEOUT, false);
    clock.advanceMs(10);
    EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    EXPECT_TRUE(matcher.maySend(false));
    EXPECT_FALSE(matcher.maySend());
    EXPECT_EQ(matcher.nextSendAtMs(), 60);

    clock.advanceMs(100);
    EXPECT_EQ(matcher.lineArrived(), LineIs::Stray);
    EXPECT_FALSE(matcher.maySend(false));
    clock.advanceMs(TIMEOUT);
    EXPECT_TRUE(matcher.maySend(false));
}

// A source that answers late by a part of the time-out: within it the line
// is the query's answer; after it, the line is a stray, the query timed out,
// and the next query waits for a quiet time-out after the stray.
TEST_F(AnswerMatcherTest, ALateAnswerIsItsQuerysOnlyWithinTheTimeOut) {
    struct Case {
        int lateMs;
        bool answer;
    };
    for (const Case c : {Case{TIMEOUT / 2, true}, Case{TIMEOUT, true}, Case{TIMEOUT + 1, false},
                         Case{2 * TIMEOUT, false}}) {
        SCOPED_TRACE(c.lateMs);
        ManualClock time;
        AnswerMatcher m(time);
        m.querySent(TIMEOUT);
        bool timedOut = false;
        for (int ms = 0; ms < c.lateMs; ++ms) {
            time.advanceMs(1);
            if (m.timeOutDue()) {
                m.timedOut();
                timedOut = true;
            }
        }
        EXPECT_EQ(timedOut, !c.answer);
        EXPECT_EQ(m.lineArrived() == LineIs::Answer, c.answer);
        if (c.answer)
            continue;
        const std::int64_t strayAt = time.monotonicMs();
        EXPECT_FALSE(m.maySend());
        EXPECT_EQ(m.nextSendAtMs(), strayAt + TIMEOUT) << "quiet for one time-out after the stray";
    }
}

TEST_F(AnswerMatcherTest, ADuplicatedAnswerIsAStrayAndDelaysTheNextQuery) {
    matcher.querySent(TIMEOUT);
    clock.advanceMs(10);
    EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    clock.advanceMs(5);
    EXPECT_EQ(matcher.lineArrived(), LineIs::Stray) << "the same answer again";
    clock.advanceMs(100);
    // Another stray within the quiet time starts it again.
    EXPECT_EQ(matcher.lineArrived(), LineIs::Stray);
    EXPECT_EQ(matcher.nextSendAtMs(), clock.monotonicMs() + TIMEOUT);
    clock.advanceMs(TIMEOUT - 1);
    EXPECT_FALSE(matcher.maySend());
    clock.advanceMs(1);
    EXPECT_TRUE(matcher.maySend());
}

// The fault review's source answered every query 6.5 s late: each late
// answer lands in the time-out of a query asked long after its own. The
// source answers in order, so the first line after a time-out is that
// query's answer: a stray wherever it arrives.
TEST_F(AnswerMatcherTest, AnAnswerLaterThanItsTimeOutIsAStrayHoweverLate) {
    std::deque<std::int64_t> answersDue;
    int answers = 0;
    int strays = 0;
    for (int ms = 0; ms < 15000; ++ms, clock.advanceMs(1)) {
        const std::int64_t now = clock.monotonicMs();
        if (matcher.timeOutDue())
            matcher.timedOut();
        while (!answersDue.empty() && answersDue.front() == now) {
            answersDue.pop_front();
            (matcher.lineArrived() == LineIs::Answer ? answers : strays)++;
        }
        // The source goes on being asked, as the polling goes on.
        if (matcher.maySend() && now < 9000) {
            matcher.querySent(TIMEOUT);
            answersDue.push_back(now + 6500);
        }
    }
    EXPECT_EQ(answers, 0);
    EXPECT_GT(strays, 5);

    // An answer the source dropped is expected no longer than the horizon,
    // and a reset (the link closed) forgets what was owed at once.
    for (const bool reset : {false, true}) {
        ManualClock time;
        AnswerMatcher m(time);
        m.querySent(TIMEOUT);
        time.advanceMs(TIMEOUT + 1);
        m.timedOut();
        EXPECT_EQ(m.owed(), 1u);
        if (reset)
            m.reset();
        else
            time.advanceMs(AnswerMatcher::LATE_ANSWER_HORIZON_MS);
        time.advanceMs(TIMEOUT);
        ASSERT_TRUE(m.maySend());
        m.querySent(TIMEOUT);
        time.advanceMs(20);
        EXPECT_EQ(m.lineArrived(), LineIs::Answer) << reset;
    }
}

TEST_F(AnswerMatcherTest, ALineWithNoQueryWaitingIsAStray) {
    EXPECT_EQ(matcher.lineArrived(), LineIs::Stray);
    EXPECT_FALSE(matcher.maySend());
}

// A stalled tick followed by an early one: whatever the caller asks, two
// queries never go less than a tick apart.
TEST_F(AnswerMatcherTest, AStalledTickNeverShortensTheGap) {
    for (int i = 0; i < 5; ++i) {
        const std::int64_t gap = sendWhenAllowed();
        if (i > 0) {
            EXPECT_GE(gap, AnswerMatcher::TICK_MS);
        }
        clock.advanceMs(i == 2 ? 130 : 15); // the third answer comes after a stall
        EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    }
}

// A query that leaves part-way into a millisecond: the next one waits the
// whole tick from that moment, not from the millisecond it began in, and the
// first whole millisecond to start a timer with never comes before it.
TEST_F(AnswerMatcherTest, TheTickCountsFromTheMicrosecondTheQueryLeft) {
    clock.advanceUs(1'700);
    matcher.querySent(TIMEOUT);
    clock.advanceMs(10);
    EXPECT_EQ(matcher.lineArrived(), LineIs::Answer);
    EXPECT_EQ(matcher.nextSendAtUs(), 61'700);
    EXPECT_EQ(matcher.nextSendAtMs(), 62);
    clock.advanceUs(61'000 - clock.monotonicUs());
    EXPECT_FALSE(matcher.maySend()) << "one tick from millisecond 1 is not one from 1.7 ms";
    clock.advanceUs(699);
    EXPECT_FALSE(matcher.maySend());
    clock.advanceUs(1);
    EXPECT_TRUE(matcher.maySend());
    EXPECT_EQ(msUntil(matcher.nextSendAtUs(), clock), 0);
}

TEST_F(AnswerMatcherTest, AResetForgetsTheWaitAndThePause) {
    matcher.querySent(TIMEOUT);
    matcher.reset();
    EXPECT_FALSE(matcher.waiting());
    EXPECT_TRUE(matcher.maySend());
}

} // namespace
