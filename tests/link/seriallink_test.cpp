// The serial link over a pseudo-terminal: a query's answer goes to the one
// who asked, a query given up goes as timed out, lines nobody asked for go
// out as such, an overlong line is dropped, a hang-up ends the wait as
// lost, and a query with a deadline goes before it or not at all.
#include "comport.h"
#include "manualclock.h"
#include "ptypair.h"
#include "seriallink.h"

#include <QFileInfo>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Outcome = LinkAnswer::Outcome;

// The fixture's handlers only append here and nothing is cleared in between, so each size counts
// events since the test began.
struct Heard {
    std::vector<LinkAnswer> answers;
    QByteArrayList lines;
    QStringList hangUps;
};

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Connected before the port opens, so nothing that arrives right after opening is missed.
        QObject::connect(&link, &Link::lineArrived, &link,
                         [this](const QByteArray& line) { heard.lines << line; });
        QObject::connect(&link, &Link::hungUp, &link,
                         [this](const QString& why) { heard.hangUps << why; });
        QString why;
        ASSERT_TRUE(link.open(&why)) << why.toStdString();
    }
    Link::AnswerHandler collect() {
        return [this](const LinkAnswer& answer) { heard.answers.push_back(answer); };
    }

    // Declared before the link, so it is destroyed after it: the other end of the port is still
    // there while the link closes.
    TezPtyPair pty{5};
    SerialLink link{5};
    Heard heard;
};

TEST_F(SerialLinkTest, AnAnswerGoesToItsQueryAndOtherLinesGoOutAsArrived) {
    link.ask("MEAS:VOLT?\n", nullptr, collect());
    // The query is 11 bytes with its line end. Reading it first makes sure it has left before the
    // answer is written.
    EXPECT_EQ(pty.readFor(11), "MEAS:VOLT?\n");
    EXPECT_TRUE(link.waiting());
    pty.write("230.0V\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.answers.empty(); }));
    EXPECT_EQ(heard.answers[0].outcome, Outcome::Answered);
    EXPECT_EQ(heard.answers[0].line, "230.0V\r\n");
    EXPECT_FALSE(link.waiting());

    // No query is open any more, so the same kind of line now goes to lineArrived and the number
    // of answers stays at 1.
    pty.write("late\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.lines.isEmpty(); }));
    EXPECT_EQ(heard.lines, QByteArrayList{"late\r\n"});
    EXPECT_EQ(heard.answers.size(), 1u);
}

TEST_F(SerialLinkTest, QueriesWaitTheirTurnAndALateAnswerIsAStray) {
    link.ask("A?\n", nullptr, collect(), 300);
    link.send("C\n");
    link.ask("B?\n", nullptr, collect(), 300);
    EXPECT_TRUE(link.busy());
    EXPECT_EQ(pty.readFor(5), "A?\nC\n") << "a command goes at once; B waits behind A";
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.answers.empty(); }));
    EXPECT_EQ(heard.answers[0].outcome, Outcome::TimedOut);
    // Written while B? is still held back. Had B? gone out the moment A? timed out, this line
    // would have been taken for its answer.
    pty.write("late A\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.lines.isEmpty(); }));
    EXPECT_EQ(heard.lines, QByteArrayList{"late A\r\n"}) << "a stray, not B's answer";
    EXPECT_EQ(heard.answers.size(), 1u);
    EXPECT_EQ(pty.readFor(3), "B?\n") << "a quiet time-out after the stray";
    pty.write("b\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return heard.answers.size() == 2; }));
    EXPECT_EQ(heard.answers[1].line, "b\r\n");
    EXPECT_FALSE(link.busy());
}

TEST_F(SerialLinkTest, AHangUpEndsTheWaitAsLostAndIsReportedOnce) {
    link.ask("A?\n", nullptr, collect());
    pty.closeMaster();
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.hangUps.isEmpty(); }));
    // Checked without a further wait: by the time the hang-up is seen, the open query must already
    // have been told.
    ASSERT_EQ(heard.answers.size(), 1u);
    EXPECT_EQ(heard.answers[0].outcome, Outcome::Lost);
    // Gives a second report the time to appear; without this the check for exactly one could pass
    // too early.
    tezPumpEvents(50);
    EXPECT_EQ(heard.hangUps, QStringList{"COM5 hung up"});
    EXPECT_THROW(link.send("B\n"), ComPortError) << "nothing is sent into a hung-up port";
}

TEST_F(SerialLinkTest, AFloodWithoutLineEndsIsDroppedUpToItsLineEndAndIsNoAnswer) {
    QStringList dropped;
    QObject::connect(&link, &Link::lineDropped, &link,
                     [&dropped](const QString& why) { dropped << why; });
    link.ask("MEAS:VOLT?\n", nullptr, collect(), 2000);
    EXPECT_EQ(pty.readFor(11), "MEAS:VOLT?\n");
    // Digits a number reader would take for a value (an infinite one).
    const qsizetype flood = 5 * ComPort::RX_LIMIT + 123;
    pty.write(QByteArray(flood, '9'));
    pty.write("230.0V\r\n");
    // Two reports are due: one when the limit is passed without a line end, and one with the total
    // when the line end finally arrives.
    ASSERT_TRUE(tezWaitUntil([&] { return dropped.size() == 2; }))
        << dropped.join('|').toStdString();
    EXPECT_TRUE(dropped[0].contains("without a line end")) << dropped[0].toStdString();
    // The 8 are "230.0V\r\n": the tail carries the line end but belongs to the same overlong line,
    // so it is counted and dropped with it.
    EXPECT_TRUE(dropped[1].contains(QString::number(flood + 8) + " bytes"))
        << dropped[1].toStdString();
    ASSERT_EQ(heard.answers.size(), 1u);
    EXPECT_EQ(heard.answers[0].outcome, Outcome::TimedOut) << "no piece of it is an answer";
    EXPECT_TRUE(heard.lines.isEmpty()) << "nor a line handed on";

    pty.write("next\r\n");
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.lines.isEmpty(); }));
    EXPECT_EQ(heard.lines, QByteArrayList{"next\r\n"}) << "whole lines again after it";
}

TEST_F(SerialLinkTest, AnAnswerForAContextThatIsGoneIsDropped) {
    auto asker = std::make_unique<QObject>();
    bool called = false;
    link.ask("A?\n", asker.get(), [&](const LinkAnswer&) { called = true; });
    // The context is gone before the answer is written, so the handler must not run, while the
    // query itself still stands and takes the line.
    asker.reset();
    pty.write("1\r\n");
    // First the link must have read the bytes, then the events run a little longer. Otherwise the
    // handler could seem uncalled only because nothing had arrived yet.
    ASSERT_TRUE(pty.waitInputTaken());
    tezPumpEvents(20);
    EXPECT_FALSE(called);
    EXPECT_TRUE(heard.lines.isEmpty()) << "the answer was its query's, though nobody hears it";
}

// The port's link moves to another pty: after a hang-up the next open goes
// there; while the old device is merely silent, the first time-out does.
TEST(SerialLinkMoved, APortWhoseLinkMovesIsReopenedThroughTheNewTarget) {
    // Both ways end at the same checks below. In the first the test reopens the link itself; in
    // the second it never calls open() again, so the link has to move on its own.
    for (const bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "hung up" : "silent");
        TezPortDir dir;
        TezPtyPair old(6, &dir);
        SerialLink link(6);
        QStringList notes;
        QObject::connect(&link, &SerialLink::deviceChanged, &link,
                         [&](const QString& text) { notes << text; });
        QObject::connect(&link, &Link::hungUp, &link, [&](const QString& why) { notes << why; });
        std::vector<LinkAnswer> answers;
        const auto collect = [&](const LinkAnswer& answer) { answers.push_back(answer); };
        ASSERT_TRUE(link.open());
        // The old pty stays open, so the link has no hang-up to notice: only the name leads
        // elsewhere now.
        TezPtyPair fresh(6, &dir); // COM6 now leads here
        const QString freshDevice = QFileInfo(fresh.slavePath()).canonicalFilePath();
        // Were both the same device, the checks below would prove nothing.
        ASSERT_NE(QFileInfo(old.slavePath()).canonicalFilePath(), freshDevice);
        if (hangUp) {
            old.closeMaster();
            ASSERT_TRUE(tezWaitUntil([&] { return !notes.isEmpty(); }));
            EXPECT_EQ(notes, QStringList{"COM6 hung up"});
            ASSERT_TRUE(link.open());
        } else {
            link.ask("A?\n", nullptr, collect, 100);
            EXPECT_EQ(old.readFor(3), "A?\n");
            ASSERT_TRUE(tezWaitUntil([&] { return !answers.empty(); }));
            EXPECT_EQ(answers[0].outcome, Outcome::TimedOut);
            // Both signals write into notes, so exactly one entry also means that the move was not
            // reported as a hang-up.
            ASSERT_EQ(notes.size(), 1);
            EXPECT_TRUE(notes[0].startsWith("COM6: now " + freshDevice + " (was "))
                << notes[0].toStdString();
            // The wait for B? below looks for any answer and would end at once on the old
            // time-out.
            answers.clear();
        }
        EXPECT_EQ(link.openedDevice(), freshDevice);
        link.ask("B?\n", nullptr, collect, 2000);
        EXPECT_EQ(fresh.readFor(3), "B?\n");
        fresh.write("b\r\n");
        ASSERT_TRUE(tezWaitUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(answers[0].outcome, Outcome::Answered);
        EXPECT_EQ(answers[0].line, "b\r\n");
        // A? was already read from here, so anything left would be B? sent to the wrong device.
        EXPECT_TRUE(old.readAvailable().isEmpty());
    }
}

TEST(SerialLinkOpen, AMissingDeviceSaysWhereAndWhy) {
    TezPortDir dir;
    dir.link(9, dir.path() + "/nothing");
    SerialLink link(9);
    QString why;
    EXPECT_FALSE(link.open(&why));
    // The text has to name the path that was tried, not only the port's number.
    EXPECT_TRUE(why.contains(dir.path() + "/COM9")) << why.toStdString();
    EXPECT_TRUE(why.contains("does not exist")) << why.toStdString();
}

// A safe state left for a lost link goes first when it opens again, once;
// one sent first goes ahead of a query waiting its turn.
TEST(SerialLinkOpen, LinesSentFirst) {
    TezPortDir dir;
    SerialLink link(9);
    link.sendFirstOnOpen("OUTP,0\n");
    // There is no device yet. The failed open must not use up the line, which is expected after
    // the next one.
    EXPECT_FALSE(link.open());
    TezPtyPair pty(9, &dir);
    ASSERT_TRUE(link.open());
    EXPECT_EQ(pty.readFor(7, 2000), "OUTP,0\n");
    link.close();
    // Opened a second time to show that the line is not repeated: a repeat would stand before
    // "A?\n" in the read below.
    ASSERT_TRUE(link.open());

    QObject context;
    link.ask("A?\n", &context, [](const LinkAnswer&) {});
    link.ask("B?\n", &context, [](const LinkAnswer&) {});
    // A? is already out and B? waits for its answer, so the line goes between them: 3 bytes of
    // "A?\n" and 7 of "OUTP,0\n" make the 10 read here.
    link.sendFirst("OUTP,0\n");
    EXPECT_EQ(pty.readFor(10, 2000), "A?\nOUTP,0\n") << "B? waits for A?'s answer";
}

} // namespace

// A query with a deadline (a test step's) goes before it or not at all. One
// that goes has its time-out cut to the deadline; one held by the quiet
// time after that time-out gives up at its deadline without a byte, and
// the command waiting behind it goes then, not after the quiet time.
TEST(SerialLinkDeadline, AQueryGoesBeforeItsDeadlineOrNotAtAll) {
    TezPtyPair pty{5};
    ManualClock clock;
    SerialLink link{5, clock};
    QString why;
    ASSERT_TRUE(link.open(&why)) << why.toStdString();
    std::vector<LinkAnswer> answers;
    const auto collect = [&answers](const LinkAnswer& answer) { answers.push_back(answer); };

    link.askWhenFree("A?\n", nullptr, collect, 3000, clock.monotonicMs() + 300);
    EXPECT_EQ(pty.readFor(3), "A?\n");
    clock.advanceMs(301);
    ASSERT_TRUE(tezWaitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].outcome, Outcome::TimedOut) << "at its deadline, not after 3 s";

    link.askWhenFree("B?\n", nullptr, collect, 300, clock.monotonicMs() + 200);
    link.send("C\n");
    EXPECT_TRUE(link.busy());
    clock.advanceMs(200);
    ASSERT_TRUE(tezWaitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].outcome, Outcome::NotSent);
    EXPECT_EQ(pty.readFor(2), "C\n") << "B never went";
    EXPECT_FALSE(link.busy());
}
