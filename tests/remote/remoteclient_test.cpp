/*
 * Drives RemoteClient objects directly through handleLine(), with no socket, on a FakeBackend and
 * a RemoteLock that two clients share. Lines meant for the source stay pending in the backend
 * until a test answers or confirms them, so the state in between can be checked. Replies are
 * collected from the reply signal, while failures land in the client's own error queue and are
 * read back with SYST:ERR?, which removes one entry each time.
 */
#include "fakebackend.h"
#include "remoteclient.h"
#include "remotelock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Outcome = RemoteBackend::Confirmation::Outcome;
using AnswerOutcome = RemoteBackend::Answer::Outcome;

// Two clients on one backend, their answers kept.
class RemoteClientTest : public ::testing::Test {
protected:
    // The client is held by pointer so that a test can reset it to play a client leaving; the
    // answers collected so far stay readable afterwards.
    struct Talker {
        std::unique_ptr<RemoteClient> client;
        QByteArrayList answers;
        void say(const QByteArray& line) { client->handleLine({line, false}); }
        QByteArray last() const {
            return answers.isEmpty() ? QByteArray("<none>") : answers.last();
        }
    };

    void SetUp() override {
        for (int id : {1, 2}) {
            Talker& t = id == 1 ? a : b;
            // The ids 1 and 2 appear in the texts as "remote 1" and "remote 2". The slot below
            // keeps a reference to the Talker, which is sound because a and b are fixture members
            // and stay in place for the whole test.
            t.client = std::make_unique<RemoteClient>(id, backend, lock, [] { return 2; });
            QObject::connect(t.client.get(), &RemoteClient::reply,
                             [&t](const QByteArray& line) { t.answers << line; });
        }
    }
    // Fits lines that are answered within handleLine() itself. A query to the source is answered
    // only when the backend is, so it would give "<no answer>" here, and so would two replies to
    // one line.
    QByteArray ask(Talker& t, const QByteArray& line) {
        const qsizetype before = t.answers.size();
        t.say(line);
        return t.answers.size() == before + 1 ? t.answers.last() : QByteArray("<no answer>");
    }

    // Backend and lock are declared before the two talkers and so outlive their clients, which are
    // built on them.
    FakeBackend backend;
    RemoteLock lock;
    Talker a;
    Talker b;
};

TEST_F(RemoteClientTest, ARefusedCommandIsInThatClientsQueueWithTheReason) {
    a.say("SOUR:VOLTAC,300");
    ASSERT_EQ(backend.commands.size(), 1U);
    EXPECT_EQ(backend.commands.front().line, "SOUR:VOLTAC,300\n");
    EXPECT_EQ(backend.commands.front().sender, "remote 1");
    // Nothing else is handled until the source's link has confirmed it.
    EXPECT_TRUE(a.client->busy());
    // The quotes around the path are doubled in the expected answer below, since the reason
    // becomes part of a quoted SCPI string.
    backend.confirm(Outcome::Refused,
                    "SOUR:VOLTAC,300 refused: above the station's MaxVoltageAC 250 V "
                    "(\"/etc/station.ini\")");
    EXPECT_FALSE(a.client->busy());
    EXPECT_EQ(ask(a, "SYST:ERR?"),
              "-221,\"Settings conflict;SOUR:VOLTAC,300 refused: above the station's "
              "MaxVoltageAC 250 V (\"\"/etc/station.ini\"\")\"");
    // Reading took the entry out, so the same question now finds an empty queue.
    EXPECT_EQ(ask(a, "SYST:ERR?"), "0,\"No error\"");
    // The other client's queue saw none of it.
    EXPECT_EQ(ask(b, "SYST:ERR?"), "0,\"No error\"");
}

// A failed query still yields a reply, an empty line. A script that reads one line per query thus
// stays in step, and learns the cause from the error queue.
TEST_F(RemoteClientTest, EveryQueryGetsOneAnswerLineAndAFailureSaysWhy) {
    struct Case {
        AnswerOutcome outcome;
        QByteArray answer;
        QByteArray reply;
        QByteArray error;
    } cases[] = {
        {AnswerOutcome::Answered, "TEZ,TEZ-4000-PS,1234,3.06", "TEZ,TEZ-4000-PS,1234,3.06",
         "0,\"No error\""},
        {AnswerOutcome::TimedOut, {}, "", "-365,\"Time out error\""},
        {AnswerOutcome::Lost, {}, "", "-240,\"Hardware error;COM2 hung up\""},
    };
    for (const Case& c : cases) {
        a.say("*idn?");
        ASSERT_EQ(backend.queries.size(), 1U);
        EXPECT_EQ(backend.queries.front().line, "*idn?\n");
        EXPECT_TRUE(a.answers.isEmpty());
        // The reason is passed in all three cases but must show only for Lost; a timeout keeps its
        // plain text.
        backend.answer(c.outcome, c.answer, "COM2 hung up");
        ASSERT_EQ(a.answers.size(), 1);
        EXPECT_EQ(a.answers.first(), c.reply);
        // The list is emptied after each step because the checks above count on exactly one
        // answer, found at the front.
        a.answers.clear();
        EXPECT_EQ(ask(a, "SYST:ERR?"), c.error);
        a.answers.clear();
    }
}

TEST_F(RemoteClientTest, ValuesComeFromTheModelAndUnknownOnesAreErrors) {
    EXPECT_EQ(ask(a, "TEZC:VAL? U1"), "230.5");
    EXPECT_EQ(ask(a, "tezc:val? u1"), "230.5");
    EXPECT_EQ(ask(a, "TEZC:VAL? PF1"), "9.91E+37");
    EXPECT_EQ(ask(a, "TEZC:AGE? PF1"), "3.5");
    EXPECT_EQ(ask(a, "TEZC:VAL:CAT?"), "\"PF1\",\"U1\",\"output\"");
    EXPECT_EQ(ask(a, "TEZC:LINK?"), "POLLING,\"COM2\"");
    EXPECT_EQ(ask(a, "TEZC:VAL? U9"), "");
    EXPECT_EQ(ask(a, "TEZC:NOPE?"), "");
    // The two errors come from U9 and TEZC:NOPE?, each of which also got an empty line. The read
    // below takes the U9 entry, the oldest, and leaves the other for *CLS to clear.
    EXPECT_EQ(ask(a, "SYST:ERR:COUN?"), "2");
    EXPECT_EQ(ask(a, "SYST:ERR?"),
              "-224,\"Illegal parameter value;no quantity 'U9' (TEZC:VAL:CAT? lists them)\"");
    a.say("*CLS");
    EXPECT_EQ(ask(a, "SYST:ERR?"), "0,\"No error\"");
    EXPECT_TRUE(backend.queries.empty());
    EXPECT_TRUE(backend.commands.empty());
}

TEST_F(RemoteClientTest, TheLockHolderAloneSendsCommandsAndLosesTheLockWhenItLeaves) {
    a.say("TEZC:LOCK");
    EXPECT_EQ(ask(a, "TEZC:LOCK?"), "MINE,\"remote 1\"");
    EXPECT_EQ(ask(b, "TEZC:LOCK?"), "HELD,\"remote 1\"");
    // Each of these three lines is refused and leaves an error in b's queue. The first text names
    // the command that was not sent, the second only the holder; the third entry is not read here.
    b.say("OUTP,1");
    b.say("TEZC:LOCK");
    b.say("TEZC:POLL OFF");
    EXPECT_TRUE(backend.commands.empty());
    EXPECT_TRUE(backend.pollingHolder().isEmpty());
    EXPECT_EQ(ask(b, "SYST:ERR?"),
              "-203,\"Command protected;remote 1 holds the lock: OUTP,1 not sent\"");
    EXPECT_EQ(ask(b, "SYST:ERR?"), "-203,\"Command protected;remote 1 holds the lock\"");
    // Queries still go.
    b.say("meas:volt?");
    EXPECT_EQ(backend.queries.size(), 1U);
    backend.answer(AnswerOutcome::Answered, "230.0V");
    EXPECT_EQ(b.last(), "230.0V");

    // Destroying the client is what frees the lock; no TEZC:UNL was sent. The same OUTP,1 that was
    // refused before now reaches the backend.
    a.client.reset();
    EXPECT_EQ(ask(b, "TEZC:LOCK?"), "FREE,\"\"");
    b.say("OUTP,1");
    EXPECT_EQ(backend.commands.size(), 1U);
}

TEST_F(RemoteClientTest, DuringATestRunCommandsAreRefusedAndQueriesGo) {
    a.say("TEZC:TEST:RUN \"burn-in.tst\"");
    EXPECT_EQ(backend.startedTests, QStringList{"burn-in.tst"});
    EXPECT_EQ(ask(a, "TEZC:TEST:STAT?"), "RUNNING,\"\"");
    b.say("SOUR:VOLTAC,230");
    b.say("TEZC:TEST:RUN \"other.tst\"");
    EXPECT_TRUE(backend.commands.empty());
    EXPECT_EQ(ask(b, "SYST:ERR?"),
              "-200,\"Execution error;a test run owns the source: SOUR:VOLTAC,230 not sent\"");
    b.say("*idn?");
    EXPECT_EQ(backend.queries.size(), 1U);

    // The fake is switched by hand from a running test to a finished one, so the status answer
    // changes from RUNNING with an empty path to the result with the report's path.
    backend.running = false;
    backend.test = {QStringLiteral("PASSED"), QStringLiteral("/tmp/UNIT-1234.rpt")};
    EXPECT_EQ(ask(a, "TEZC:TEST:STAT?"), "PASSED,\"/tmp/UNIT-1234.rpt\"");
}

TEST_F(RemoteClientTest, PollingHeldByAClientResumesWhenItLeaves) {
    a.say("TEZC:POLL OFF");
    b.say("TEZC:POLL OFF");
    // While a holds the polling, b can neither take it nor turn it back on: the state still names
    // remote 1 afterwards.
    b.say("TEZC:POLL ON");
    EXPECT_EQ(ask(b, "TEZC:POLL?"), "OFF,\"remote 1\"");
    EXPECT_EQ(ask(b, "SYST:ERR?"), "-200,\"Execution error;remote 1 holds the polling\"");
    a.client.reset();
    EXPECT_EQ(ask(b, "TEZC:POLL?"), "ON,\"\"");
}

TEST_F(RemoteClientTest, AnOverlongLineIsAnErrorAndTheClientGoesOn) {
    // The flag alone carries the news; the line's text is empty, so the error can only name the
    // limit, not the line.
    a.client->handleLine({{}, true});
    EXPECT_EQ(ask(a, "SYST:ERR?"), "-223,\"Too much data;a line longer than 4096 bytes, not run\"");
    EXPECT_EQ(ask(a, "*OPC?"), "1");
}

TEST_F(RemoteClientTest, AClientThatLeavesMidQueryIsNotAnswered) {
    a.say("meas:volt?");
    // The query is still pending in the backend when its client is destroyed. The late answer must
    // be taken off the backend's list without touching the client that is gone.
    a.client.reset();
    // The link's answer finds nobody; nothing breaks.
    backend.answer(AnswerOutcome::Answered, "230.0V");
    EXPECT_TRUE(backend.queries.empty());
}

} // namespace
