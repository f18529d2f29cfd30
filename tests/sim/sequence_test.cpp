// Downloaded sequences and the wave player, followed on the model's clock.
#include "simulatedsource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tezsim;
using std::chrono::milliseconds;

namespace {

// The fields are command text, not numbers, so a row can carry any spelling the parser is to see.
// A row that gives three values gets 50 as its frequency.
struct Step {
    const char* time;
    const char* code;
    const char* value1;
    const char* frequency = "50";
};

// The commands the sequence window sends for a table, in its order.
void download(SimulatedSource& model, const std::vector<Step>& steps, const char* count = "1") {
    // The first row goes out with SEQ:NEW and later rows with SEQ:SET. Time and values are sent
    // ahead of that line, which carries the step's code, so SET_THEN_RAMP sends NEW,4, then SET,5,
    // then SET,255.
    bool first = true;
    for (const Step& s : steps) {
        model.handle(std::string("SEQ:TIME,") + s.time);
        model.handle(std::string("SEQ:VAL3,") + s.frequency);
        model.handle(std::string("SEQ:VAL1,") + s.value1);
        model.handle("SEQ:VAL2,0");
        model.handle(std::string(first ? "SEQ:NEW," : "SEQ:SET,") + s.code);
        first = false;
    }
    model.handle(std::string("SEQ:CNT,") + count);
}

ModelConfig threePhase() {
    ModelConfig config;
    presetConfig("3p", config);
    return config;
}

// Phase 0 reads the setpoint through the lookup that takes no phase; other numbers name one phase.
double voltAc(const SimulatedSource& model, int phase = 0) {
    return phase == 0 ? model.settings().at(Quantity::VoltAc)
                      : model.settings().at(Quantity::VoltAc, phase);
}

// One pass lasts 1000 + 2000 = 3000 ms. The ramp starts from the 100 V the first step left, so it
// climbs 50 V per second. The row with code 255 ends the table and takes no time.
const std::vector<Step> SET_THEN_RAMP = {
    {"00.00.01.000", "4", "100"}, // UAC 100 V for 1 s
    {"00.00.02.000", "5", "200"}, // RUAC to 200 V over 2 s
    {"00.00.00.000", "255", "0"},
};

} // namespace

TEST(SimSequence, TwoStepSequenceRunsWithTheRightTiming) {
    SimulatedSource model(threePhase());
    // The clock starts away from zero, so the test fails if steps are timed from the model's
    // origin instead of from SEQ:GO.
    model.setTime(milliseconds(5000));
    download(model, SET_THEN_RAMP);
    EXPECT_EQ(model.unknownCount() + model.rejectedCount(), 0);
    EXPECT_EQ(voltAc(model), 230.0); // downloading changes nothing yet
    model.handle("SEQ:GO,1");
    // Within the ramp the voltage is 100 + 100 * (t - 1000) / 2000: 1500 ms gives 125 V and 2999
    // ms gives 199.95 V. At 3000 ms the run is over, and the last value stays.
    const struct {
        long long afterGoMs;
        double volt;
        bool running;
    } timeline[] = {
        {0, 100, true},    {999, 100, true},     {1000, 100, true},  {1500, 125, true},
        {2000, 150, true}, {2999, 199.95, true}, {3000, 200, false}, {9000, 200, false},
    };
    // One model serves all rows, so they must stay in ascending time order.
    for (const auto& t : timeline) {
        model.setTime(milliseconds(5000 + t.afterGoMs));
        EXPECT_NEAR(voltAc(model), t.volt, 1e-9) << t.afterGoMs;
        EXPECT_NEAR(voltAc(model, 3), t.volt, 1e-9) << t.afterGoMs;
        EXPECT_EQ(model.sequenceRunning(), t.running) << t.afterGoMs;
        EXPECT_EQ(model.handle("SEQ:STAT?"), t.running ? "1" : "0") << t.afterGoMs;
    }
}

TEST(SimSequence, CountRepeatsAndStopHoldsTheValue) {
    SimulatedSource model(threePhase());
    download(model, SET_THEN_RAMP, "2");
    model.handle("SEQ:GO,2");
    // At exactly 3000 ms the set step of pass two already applies, so the reading is 100 V and not
    // the ramp's final 200 V.
    model.advance(milliseconds(3000)); // second pass begins: set step again
    EXPECT_EQ(voltAc(model), 100.0);
    EXPECT_TRUE(model.sequenceRunning());
    model.advance(milliseconds(3000));
    EXPECT_FALSE(model.sequenceRunning());
    EXPECT_EQ(voltAc(model), 200.0);

    model.handle("SEQ:GO,0"); // until stopped
    // The stored count is still 2, yet GO,0 goes on past it: 10500 ms is three full passes plus
    // 500 ms of ramp in the fourth, hence 125 V.
    model.advance(milliseconds(3 * 3000 + 1500));
    EXPECT_TRUE(model.sequenceRunning());
    EXPECT_EQ(voltAc(model), 125.0);
    model.handle("SEQ:STOP,");
    // Had the ramp gone on, these 500 ms would have brought it to 150 V.
    model.advance(milliseconds(500));
    EXPECT_EQ(voltAc(model), 125.0);
    // The sequence is started again so that the second spelling of the stop command has a run to
    // end.
    model.handle("SEQ:GO,0");
    model.handle("SEQ:STOP"); // the GPIB form without comma
    EXPECT_FALSE(model.sequenceRunning());
}

// Each row runs a single step and reads back one setpoint. In the frequency rows value1 is 0, so
// the expected answer can only come from the frequency field. The two rows with code 11 show that
// phase 2 changes while phase 1 keeps 230 V.
TEST(SimSequence, CommandCodesReachTheirSetpoints) {
    const struct {
        Step S;
        const char* query;
        const char* answer;
    } cases[] = {
        {{"00.00.01.000", "1", "0", "60"}, "Sour2:freq?", "60.00Hz"},
        {{"00.00.01.000", "7", "0", "40"}, "Sour:freq?", "40.00Hz"},
        {{"00.00.01.000", "3", "24", "50"}, "Sour:voltdc?", "24.00V"},
        {{"00.00.01.000", "11", "110", "50"}, "Sour2:voltac?", "110.0V"},
        {{"00.00.01.000", "11", "110", "50"}, "Sour1:voltac?", "230.0V"},
        {{"00.00.01.000", "21", "-10", "50"}, "Sour3:voltdc?", "-10.0V"},
        {{"00.00.01.000", "23", "0", "55"}, "Sour2:freq?", "55.00Hz"},
        {{"00.00.01.000", "35", "90", "50"}, "Sour3:phas?", "90.0"},
        {{"00.00.01.000", "4", "999", "50"}, "Sour:voltac?", "300.0V"}, // clamped to the rating
    };
    for (const auto& c : cases) {
        SimulatedSource model(threePhase());
        download(model, {c.S, {"00.00.00.000", "255", "0"}});
        model.handle("SEQ:GO,1");
        // The clock moves by exactly the step's length, so the step has reached its target and the
        // sequence has ended.
        model.advance(milliseconds(1000));
        EXPECT_FALSE(model.sequenceRunning()) << c.S.code;
        EXPECT_EQ(model.handle(c.query), c.answer) << "code " << c.S.code;
    }
}

TEST(SimSequence, StoreLoadAndRefusedDownloads) {
    SimulatedSource model(threePhase());
    download(model, SET_THEN_RAMP);
    model.handle("SEQ:STORE,2");
    // A different table replaces the active one before the load. It would end at 50 V, so the 150
    // V below, one second into the ramp, proves that slot 2 was restored.
    download(model, {{"00.00.01.000", "4", "50"}, {"00.00.00.000", "255", "0"}});
    model.handle("SEQ:LOAD,2");
    model.handle("SEQ:GO,1");
    model.advance(milliseconds(2000));
    EXPECT_EQ(voltAc(model), 150.0); // the stored sequence runs

    // Only the increase is checked, one rejection for each of the eight lines. The loaded table
    // must also survive them with its three entries, the end row included.
    const int before = model.rejectedCount();
    for (const char* bad : {"SEQ:LOAD,5", "SEQ:STORE,10", "SEQ:SET,", "SEQ:SET,2", "SEQ:NEW,abc",
                            "SEQ:TIME,1.5", "SEQ:VAL1,", "SEQ:CNT,-1"})
        model.handle(bad);
    EXPECT_EQ(model.rejectedCount() - before, 8);
    EXPECT_EQ(model.sequence().steps.size(), 3u);

    // Starting with nothing downloaded is counted as a rejected command.
    SimulatedSource empty(threePhase());
    empty.handle("SEQ:GO,1");
    EXPECT_EQ(empty.rejectedCount(), 1);
}

// A pass of zero length repeated without end would never let the clock move on. The run has to end
// by itself, but its set step still takes effect, hence 80 V.
TEST(SimSequence, EndlessSequenceWithoutDurationStopsAtOnce) {
    SimulatedSource model(threePhase());
    download(model, {{"00.00.00.000", "4", "80"}, {"00.00.00.000", "255", "0"}}, "0");
    model.handle("SEQ:GO,0");
    model.advance(milliseconds(1));
    EXPECT_FALSE(model.sequenceRunning());
    EXPECT_EQ(voltAc(model), 80.0);
}

TEST(SimSequence, WavePlaysOnceOrUntilStopped) {
    SimulatedSource model(threePhase());
    model.handle("WAVE:ONCE,3");
    EXPECT_EQ(model.handle("wave:STAT?"), "1");
    // The two advances straddle the end of the wave: it still plays one millisecond before
    // WAVE_ONCE_MS and is finished exactly at it.
    model.advance(milliseconds(WAVE_ONCE_MS - 1));
    EXPECT_EQ(model.handle("wave:STAT?"), "1");
    model.advance(milliseconds(1));
    EXPECT_EQ(model.handle("wave:STAT?"), "0");
    model.handle("WAVE:LOOP,3");
    // Ten times the single play length shows that the loop doesn't end by itself.
    model.advance(milliseconds(10 * WAVE_ONCE_MS));
    EXPECT_TRUE(model.busy());
    model.handle("WAVE:STOP");
    EXPECT_EQ(model.handle("wave:STAT?"), "0");
    // Without a wave number the command is rejected and the player stays stopped.
    model.handle("WAVE:ONCE,");
    EXPECT_EQ(model.handle("wave:STAT?"), "0");
    EXPECT_EQ(model.rejectedCount(), 1);
}
