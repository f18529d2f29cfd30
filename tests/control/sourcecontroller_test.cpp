// The controller on a fake link and a clock the test drives: what the model
// holds after each answer or its absence, when the source counts as gone,
// and how the lines of other senders go and are confirmed.
#include "answermatcher.h"
#include "fakelink.h"
#include "fakesource.h"
#include "linkstatus.h"
#include "manualclock.h"
#include "sourcecontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        controller.setTimersEnabled(false);
        fakes.source->responder = [this](const QByteArray& query) { return source(query); };
        QObject::connect(&model, &SourceModel::cycleCompleted, &model,
                         [this](const MeasurementSample& sample) { cycles.push_back(sample); });
        QObject::connect(&controller, &SourceController::transcript, &model,
                         [this](const QString& line) { transcript << line; });
    }

    // One polling tick, 60 ms after the last, every query answered by the
    // fake source at once (a time-out takes the clock to its end).
    void step(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            clock.advanceMs(AnswerMatcher::TICK_MS);
            controller.tick();
            fakes.source->respond();
        }
    }
    bool stepUntil(const std::function<bool()>& done, int ticks = 400) {
        for (int i = 0; i < ticks && !done(); ++i)
            step();
        return done();
    }
    // Connected, past the identification and read-back, Cycles cycles done.
    void connectAndPoll(std::size_t completed = 1) {
        ASSERT_EQ(controller.connectSource(), SourceController::Opening::Opened);
        ASSERT_TRUE(stepUntil([&] { return cycles.size() >= completed; }));
    }
    const Reading& reading(const char* name) const { return model.reading(QString(name)); }

    ManualClock clock;
    FakeLinks fakes{nullptr, nullptr, &clock};
    Session session{clock, fakes.factory()};
    SourceModel model;
    SourceController controller{session, model};
    FakeSource source;
    std::vector<MeasurementSample> cycles;
    QStringList transcript;
};

TEST_F(Controller, AnswersFillTheModelByNameWithUnitTimeAndFreshness) {
    EXPECT_EQ(model.reading(QString("U1")).state, Freshness::None);
    connectAndPoll();
    const Reading& u1 = reading("U1");
    EXPECT_EQ(u1.state, Freshness::Fresh);
    EXPECT_EQ(u1.text, "230.0V");
    EXPECT_DOUBLE_EQ(u1.number, 230.0);
    EXPECT_EQ(valueUnit(valueNamed("U1")), "V");
    EXPECT_EQ(valueUnit(valueNamed("pf1")), "");
    EXPECT_DOUBLE_EQ(reading("output").number, 0);
    EXPECT_DOUBLE_EQ(reading("status").number, 0);
    EXPECT_EQ(reading("UAC").text, "230.0V");
    EXPECT_EQ(valueNamed("U4").table, ValueRef::Table::None);
    EXPECT_EQ(valueNamed("PMAX2").table, ValueRef::Table::None) << "no per-phase PMax";
    const std::int64_t answeredAt = u1.answeredMs;
    clock.advanceMs(500);
    EXPECT_EQ(model.ageMs(valueNamed("U1"), clock.monotonicMs()), clock.monotonicMs() - answeredAt);
    EXPECT_EQ(model.identity().model, "TEZ-1500-PS");
    EXPECT_EQ(model.linkState(), LinkState::Polling);
    EXPECT_EQ(reading("U2").state, Freshness::None) << "a one-phase source";

    controller.disconnectSource();
    EXPECT_EQ(reading("U1").state, Freshness::Stale);
    EXPECT_EQ(reading("U1").text, "230.0V") << "kept, with its age";
    EXPECT_EQ(model.linkState(), LinkState::Disconnected);
    EXPECT_EQ(model.lastIdentity().model, "TEZ-1500-PS");
    EXPECT_EQ(model.identity().model, "---");
}

// The fault review's power factor: "ERR", "nan", an empty line, nothing at
// all, two answers run together. Each leaves the cycle without a value for
// it, never the previous cycle's 1.616.
TEST_F(Controller, AQueryWithoutAFittingAnswerLeavesItsValueEmptyForThatCycle) {
    source.answers["meas:pfact?"] = "1.616";
    connectAndPoll();
    const std::optional<QByteArray> bad[] = {"ERR",        "nan",        "",
                                             std::nullopt, "1.6161.414", "1.616x"};
    for (const std::optional<QByteArray>& answer : bad) {
        SCOPED_TRACE(answer ? answer->toStdString() : "no answer");
        source.answers["meas:pfact?"] = answer;
        const std::size_t before = cycles.size();
        ASSERT_TRUE(stepUntil([&] { return cycles.size() > before; }));
        const MeasurementSample& cycle = cycles.back();
        EXPECT_TRUE(std::isnan(cycle.value(Quantity::PowerFactor, 1)));
        EXPECT_DOUBLE_EQ(cycle.value(Quantity::Voltage, 1), 230.0);
        EXPECT_EQ(reading("PF1").state, Freshness::Stale);
        EXPECT_EQ(reading("PF1").text, "1.616");

        source.answers["meas:pfact?"] = "1.616";
        ASSERT_TRUE(stepUntil([&] { return cycles.size() > before + 1; }));
        EXPECT_DOUBLE_EQ(cycles.back().value(Quantity::PowerFactor, 1), 1.616);
        EXPECT_EQ(reading("PF1").state, Freshness::Fresh);
    }
    // Nor do the output and the status word carry over.
    source.answers["outp:stat?"] = "ERR";
    source.answers["*tez?"] = "x";
    const std::size_t before = cycles.size();
    ASSERT_TRUE(stepUntil([&] { return cycles.size() > before; }));
    EXPECT_FALSE(cycles.back().outputOn.has_value());
    EXPECT_FALSE(cycles.back().status.has_value());
}

TEST_F(Controller, AnyOptionsAnswerIsValidAnEmptyOneIncluded) {
    struct Case {
        const char* options;
        bool threePhase;
        int phases;
    };
    for (const Case& c : {Case{"", false, 1}, Case{"3P,OT1", true, 3}, Case{"CR2", false, 1}}) {
        SCOPED_TRACE(c.options);
        source.options = c.options;
        cycles.clear();
        controller.disconnectSource();
        connectAndPoll();
        EXPECT_EQ(model.threePhase(), c.threePhase);
        EXPECT_EQ(model.identity().options, c.options);
        EXPECT_EQ(cycles.back().phases, c.phases);
        EXPECT_EQ(controller.cycle().measurementEnd,
                  SourceProfile::tez().measurementEnd(c.threePhase));
        EXPECT_FALSE(std::isnan(cycles.back().value(Quantity::Current, c.phases)));
    }
}

// A source switched off with its cable still in: three queries in a row
// that get no line at all end the connection, whatever they ask, well
// within 3 s of the last answer.
TEST_F(Controller, ASilentSourceIsLostAfterThreeUnansweredQueries) {
    for (const char* options : {"", "3P"}) {
        SCOPED_TRACE(options);
        source.options = options;
        source.silent = false;
        controller.disconnectSource();
        connectAndPoll();
        step(5); // into the cycle: the next query is no status query
        const std::int64_t lastAnswer = clock.monotonicMs();
        const qsizetype sentBefore = fakes.source->sent.size();
        source.silent = true;
        QString why;
        const QMetaObject::Connection lost =
            QObject::connect(&controller, &SourceController::linkLost, &model,
                             [&why](const QString& reason) { why = reason; });
        ASSERT_TRUE(stepUntil([&] { return !controller.connected(); }, 20));
        QObject::disconnect(lost);
        EXPECT_EQ(fakes.source->sent.size() - sentBefore, 3);
        EXPECT_EQ(why, notAnsweringText());
        EXPECT_EQ(model.linkState(), LinkState::Lost);
        EXPECT_EQ(model.linkReason(), notAnsweringText());
        EXPECT_LE(clock.monotonicMs() - lastAnswer, 3000);
        EXPECT_EQ(reading("U1").state, Freshness::Stale);
    }
    // A line of any kind is no silence: strays keep the count at nothing.
    source.silent = false;
    controller.connectSource();
    ASSERT_TRUE(stepUntil([&] { return controller.cycle().slot == 1; }));
    source.silent = true;
    for (int i = 0; i < 6; ++i) {
        fakes.source->arrive("garbage");
        step();
    }
    EXPECT_TRUE(controller.connected());
}

// The recording rides through silences: once the source answers again the
// cycle starts anew, and its first row is a whole cycle.
TEST_F(Controller, ASourceThatAnswersAgainIsBackAndRowsStartWithAWholeCycle) {
    controller.setReconnectAfterSilence(true);
    source.answers["outp:stat?"] = "1";
    connectAndPoll();
    double lostFor = -1;
    QObject::connect(&controller, &SourceController::linkBack, &model,
                     [&lostFor](double seconds) { lostFor = seconds; });
    step(4); // in the middle of a cycle
    source.silent = true;
    ASSERT_TRUE(stepUntil([&] { return !controller.connected(); }, 20));
    const std::size_t before = cycles.size();
    controller.portWatchTick(); // still silent: lost again
    ASSERT_TRUE(stepUntil([&] { return !controller.connected(); }, 20));
    clock.advanceMs(5000);
    source.silent = false;
    controller.portWatchTick();
    ASSERT_TRUE(stepUntil([&] { return cycles.size() > before; }));
    EXPECT_GT(lostFor, 5.0);
    EXPECT_EQ(cycles.size(), before + 1);
    const MeasurementSample& first = cycles.back();
    EXPECT_EQ(first.outputOn, std::optional<bool>(true));
    EXPECT_EQ(first.status, std::optional<std::int32_t>(0));
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        EXPECT_FALSE(std::isnan(first.value(Quantity(q), 1))) << q;
}

// A source silent before its link was found dead (a network connection
// that dies later, after the silence): once the link has hung up and is
// back, the connection is made again. The operator's disconnect ends that.
TEST_F(Controller, ASilenceThenAHangUpConnectsAgainWhenThePortIsBack) {
    for (const bool operatorDisconnects : {false, true}) {
        SCOPED_TRACE(operatorDisconnects ? "disconnected by the operator" : "left connected");
        source.silent = false;
        connectAndPoll();
        source.silent = true;
        ASSERT_TRUE(stepUntil([&] { return !controller.connected(); }, 20));
        if (operatorDisconnects)
            controller.disconnectSource();
        fakes.source->hangUp();
        EXPECT_EQ(model.linkReason(), unpluggedText("2"));
        source.silent = false;
        controller.portWatchTick();
        EXPECT_EQ(controller.polling(), !operatorDisconnects);
        EXPECT_EQ(controller.connected(), !operatorDisconnects);
        controller.disconnectSource();
    }
}

TEST_F(Controller, OtherSendersGoFirstInFirstOutEachConfirmedAndHearOnlyTheirOwnAnswers) {
    connectAndPoll();
    step(2);
    clock.advanceMs(AnswerMatcher::TICK_MS);
    controller.tick(); // a polling query in flight
    ASSERT_EQ(fakes.source->waiting(), 1u);
    const QByteArray polled = fakes.source->asked();
    std::vector<CommandResult> confirmed;
    std::optional<LinkAnswer> answered;
    const auto confirm = [&](const CommandResult& r) { confirmed.push_back(r); };
    controller.submitCommand("OUTP,1\n", "remote 1", nullptr, confirm);
    controller.submitQuery("meas:volt?\n", "remote 2", nullptr,
                           [&](const LinkAnswer& a) { answered = a; });
    controller.submitCommand("OUTP,0\n", "remote 1", nullptr, confirm);
    EXPECT_TRUE(confirmed.empty()) << "nothing goes while the polling query waits";
    const qsizetype before = fakes.source->sent.size();
    const QString u1 = reading("U1").text;
    // The polling query's answer; then the first command and the query go.
    fakes.source->answer(*source(polled) + "\r\n");
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_TRUE(confirmed[0].sent());
    EXPECT_EQ(fakes.source->sent.mid(before), (QByteArrayList{"OUTP,1\n", "meas:volt?\n"}));
    // No polling query while the outside one waits.
    clock.advanceMs(AnswerMatcher::TICK_MS);
    controller.tick();
    EXPECT_EQ(fakes.source->sent.size(), before + 2);
    fakes.source->answer("231.5V\r\n");
    ASSERT_TRUE(answered && answered->answered());
    EXPECT_EQ(answered->line, "231.5V\r\n");
    EXPECT_EQ(reading("U1").text, u1) << "an outside answer is never the panel's";
    ASSERT_EQ(confirmed.size(), 2u);
    EXPECT_EQ(fakes.source->sent.mid(before + 2), QByteArrayList{"OUTP,0\n"});

    // Refused by the station's gate (at once, and after waiting behind a
    // polling query), refused while a run owns the source, lost with the
    // link: each says why.
    confirmed.clear();
    session.station.limits.maxVoltageAC = 250;
    const QString beyond = "'SOUR:VOLTAC,300' not sent: above the station's MaxVoltageAC 250 V";
    controller.submitCommand("SOUR:VOLTAC,300\n", "remote 1", nullptr, confirm);
    clock.advanceMs(AnswerMatcher::TICK_MS);
    controller.tick();
    ASSERT_EQ(fakes.source->waiting(), 1u);
    controller.submitCommand("SOUR:VOLTAC,300\n", "remote 1", nullptr, confirm);
    controller.submitQuery("meas:volt?\x01\n", "remote 2", nullptr,
                           [&](const LinkAnswer& a) { answered = a; });
    EXPECT_EQ(confirmed.size(), 1u) << "the second waits for the polling query";
    fakes.source->respond();
    controller.setRunOwner("test run");
    EXPECT_EQ(model.runOwner(), "test run");
    controller.submitCommand("OUTP,1\n", "remote 1", nullptr, confirm);
    controller.submitCommand("OUTP,1\n", "test run", nullptr, confirm);
    controller.setRunOwner(QString());
    ASSERT_EQ(confirmed.size(), 4u);
    for (const CommandResult& refused : {confirmed[0], confirmed[1]}) {
        EXPECT_EQ(refused.outcome, CommandResult::Outcome::Refused);
        EXPECT_TRUE(refused.reason.startsWith(beyond)) << refused.reason.toStdString();
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->outcome, LinkAnswer::Outcome::Refused);
    EXPECT_TRUE(answered->reason.contains("control byte")) << answered->reason.toStdString();
    EXPECT_EQ(confirmed[2].outcome, CommandResult::Outcome::Refused);
    EXPECT_TRUE(confirmed[2].reason.contains("test run owns the source"));
    EXPECT_TRUE(confirmed[3].sent());
    EXPECT_FALSE(fakes.source->sent.contains("SOUR:VOLTAC,300\n"));

    confirmed.clear();
    clock.advanceMs(AnswerMatcher::TICK_MS);
    controller.tick();
    controller.submitCommand("OUTP,0\n", "remote 1", nullptr, confirm);
    fakes.source->hangUp();
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].outcome, CommandResult::Outcome::Lost);
    EXPECT_EQ(confirmed[0].reason, unpluggedText("2"));
}

TEST_F(Controller, ThePanelsCommandsGoInTheEndSlotAndReplaceOnlyTheirOwnSetting) {
    connectAndPoll();
    ASSERT_TRUE(stepUntil([&] { return controller.cycle().slot == 5; }));
    controller.queuePanelCommand("SOUR:VOLTAC,230\n");
    controller.queuePanelCommand("OUTP,1\n");
    controller.queuePanelCommand(QString("SOUR2:PHAS,120.0") + QChar(0xB0) + "\n");
    controller.queuePanelCommand("SOUR:VOLTAC,240\n"); // replaces 230
    const qsizetype before = fakes.source->sent.size();
    ASSERT_TRUE(stepUntil([&] { return controller.cycle().slot == 29; }));
    const QByteArrayList sent = fakes.source->sent.mid(before);
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.mid(sent.size() - 3),
              (QByteArrayList{"SOUR:VOLTAC,240\n", "OUTP,1\n", "SOUR2:PHAS,120.0\xB0\n"}));
    EXPECT_TRUE(controller.panelCommands().empty());
    step(); // the read-back follows
    EXPECT_EQ(fakes.source->sent.last(), "Sour:voltac?\n");

    // A line the gate refuses when its slot comes (a limit set since it
    // was queued) is said in the transcript and the polling goes on.
    QString note;
    QObject::connect(&controller, &SourceController::note, &model,
                     [&note](const QString& text) { note = text; });
    controller.queuePanelCommand("SOUR:VOLTAC,300\n");
    session.station.limits.maxVoltageAC = 250;
    const qsizetype beforeRefusal = fakes.source->sent.size();
    ASSERT_TRUE(stepUntil([&] { return controller.cycle().slot == 29; }));
    const QString refusal = "'SOUR:VOLTAC,300' not sent: above the station's MaxVoltageAC 250 V";
    EXPECT_TRUE(note.startsWith(refusal)) << note.toStdString();
    EXPECT_TRUE(transcript.filter("> " + refusal).size() == 1)
        << transcript.join('\n').toStdString();
    EXPECT_FALSE(fakes.source->sent.mid(beforeRefusal).contains("SOUR:VOLTAC,300\n"));
    EXPECT_TRUE(controller.connected());
}

// A station file that failed closed lets only queries and switching off
// through: the peak-current clear the operator asked for is refused with a
// note, and the polling goes on.
TEST_F(Controller, ARefusedPeakClearIsNotedAndThePollingGoesOn) {
    connectAndPoll();
    session.station.fault = "[Limits] MaxCurrent is not a number: '5A'";
    QString note;
    QObject::connect(&controller, &SourceController::note, &model,
                     [&note](const QString& text) { note = text; });
    controller.requestPeakClear();
    const qsizetype before = fakes.source->sent.size();
    ASSERT_TRUE(stepUntil([&] { return !controller.cycle().peakClearPending; }));
    EXPECT_TRUE(note.startsWith("'SOUR:CURRCLR' not sent: the station file cannot be used"))
        << note.toStdString();
    EXPECT_FALSE(fakes.source->sent.mid(before).contains("SOUR:CURRCLR\n"));
    const std::size_t cyclesBefore = cycles.size();
    ASSERT_TRUE(stepUntil([&] { return cycles.size() > cyclesBefore; }));
    EXPECT_TRUE(controller.connected());
}

TEST_F(Controller, HeldPollingAsksNothingButOtherSendersStillGo) {
    connectAndPoll();
    ASSERT_TRUE(controller.holdPolling("remote 1"));
    EXPECT_FALSE(controller.holdPolling("remote 2"));
    EXPECT_EQ(model.pollingHolder(), "remote 1");
    EXPECT_EQ(model.linkState(), LinkState::Held);
    EXPECT_EQ(controller.linkText(), "FAKE \u00b7 polling held by remote 1");
    EXPECT_EQ(reading("U1").state, Freshness::Stale);
    const qsizetype before = fakes.source->sent.size();
    step(10);
    EXPECT_EQ(fakes.source->sent.size(), before);
    std::optional<LinkAnswer> answered;
    controller.submitQuery("*idn?\n", "remote 1", nullptr,
                           [&](const LinkAnswer& a) { answered = a; });
    fakes.source->respond();
    EXPECT_TRUE(answered && answered->answered());
    EXPECT_FALSE(controller.resumePolling("remote 2"));
    EXPECT_TRUE(controller.resumePolling("remote 1"));
    EXPECT_EQ(model.linkState(), LinkState::Polling);
    step(3);
    EXPECT_GT(fakes.source->sent.size(), before + 1);
}

// A flood of valid lines: the answer just taken is withdrawn by the stray
// right after it (it may have been the stray's), and the strays cost a
// counter, not a transcript.
TEST_F(Controller, AFloodOfLinesIsCountedAndShadowsTheAnswerBeforeIt) {
    connectAndPoll();
    ASSERT_TRUE(stepUntil([&] { return controller.cycle().slot == 4; }));
    ASSERT_EQ(reading("U1").state, Freshness::Fresh);
    clock.advanceMs(10);
    fakes.source->arrive("230.0V\r\n");
    EXPECT_EQ(reading("U1").state, Freshness::Stale);
    transcript.clear();
    for (int i = 0; i < 100000; ++i)
        fakes.source->arrive("230.0V\r\n");
    EXPECT_LE(transcript.size(), StrayLog::LOGGED_PER_WINDOW);
    clock.advanceMs(StrayLog::WINDOW_MS);
    step();
    EXPECT_TRUE(transcript.contains("# 100 001 stray lines in the last 10 s"))
        << transcript.join('\n').toStdString();
    EXPECT_EQ(controller.strays().total(), 100001);
}

TEST(StrayLog, LogsAFewAWindowAndSumsUpTheRest) {
    StrayLog log;
    int logged = 0;
    for (int i = 0; i < 1204; ++i)
        logged += log.take(i) ? 1 : 0;
    EXPECT_EQ(logged, StrayLog::LOGGED_PER_WINDOW);
    EXPECT_EQ(log.summary(9999), "");
    EXPECT_EQ(log.summary(10000), "1 204 stray lines in the last 10 s");
    EXPECT_EQ(log.summary(10001), "") << "once";
    EXPECT_TRUE(log.take(20000)) << "a new window logs again";
    EXPECT_EQ(log.summary(30000), "") << "nothing beyond what was logged";
    EXPECT_EQ(StrayLog::count(1234567), "1 234 567");
    EXPECT_EQ(StrayLog::count(-1234), "-1 234");
    EXPECT_EQ(StrayLog::count(999), "999");
}

// A query with a deadline (a test step's) that is still waiting behind
// another when its deadline comes goes not at all, and what waited behind
// it goes the moment the link is free.
TEST_F(Controller, AQueryPastItsDeadlineIsDroppedAndWhatWaitedBehindItGoes) {
    connectAndPoll();
    ASSERT_TRUE(controller.holdPolling("test run"));
    std::vector<LinkAnswer> answers;
    const auto collect = [&answers](const LinkAnswer& answer) { answers.push_back(answer); };
    controller.submitQuery("A?\n", "remote 1", nullptr, collect, 300);
    controller.submitQuery("B?\n", "test run", nullptr, collect, 100, clock.monotonicMs() + 100);
    std::vector<CommandResult> confirmed;
    controller.submitCommand("C\n", "test run", nullptr,
                             [&confirmed](const CommandResult& r) { confirmed.push_back(r); });
    const qsizetype before = fakes.source->sent.size();
    fakes.source->timeOut(); // A, 300 ms on: B's deadline has passed
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].outcome, LinkAnswer::Outcome::TimedOut);
    EXPECT_EQ(answers[1].outcome, LinkAnswer::Outcome::NotSent);
    EXPECT_EQ(fakes.source->sent.mid(before), QByteArrayList{"C\n"});
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_TRUE(confirmed[0].sent());
    EXPECT_TRUE(controller.resumePolling("test run"));
}

} // namespace
