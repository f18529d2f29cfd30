// Downloaded sequences and the wave player, followed on the model's clock.
#include "sourcemodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tezsim;
using std::chrono::milliseconds;

namespace {

struct Step {
    const char* Time;
    const char* Code;
    const char* Value1;
    const char* Frequency = "50";
};

// The commands the sequence window sends for a table, in its order.
void Download(SourceModel& Model, const std::vector<Step>& Steps, const char* Count = "1") {
    bool First = true;
    for (const Step& S : Steps) {
        Model.Handle(std::string("SEQ:TIME,") + S.Time);
        Model.Handle(std::string("SEQ:VAL3,") + S.Frequency);
        Model.Handle(std::string("SEQ:VAL1,") + S.Value1);
        Model.Handle("SEQ:VAL2,0");
        Model.Handle(std::string(First ? "SEQ:NEW," : "SEQ:SET,") + S.Code);
        First = false;
    }
    Model.Handle(std::string("SEQ:CNT,") + Count);
}

ModelConfig ThreePhase() {
    ModelConfig Config;
    PresetConfig("3p", Config);
    return Config;
}

double VoltAc(const SourceModel& Model, int Phase = 0) {
    return Phase == 0 ? Model.Settings().at(Quantity::VoltAc)
                      : Model.Settings().at(Quantity::VoltAc, Phase);
}

const std::vector<Step> SET_THEN_RAMP = {
    {"00.00.01.000", "4", "100"}, // UAC 100 V for 1 s
    {"00.00.02.000", "5", "200"}, // RUAC to 200 V over 2 s
    {"00.00.00.000", "255", "0"},
};

} // namespace

TEST(SimSequence, TwoStepSequenceRunsWithTheRightTiming) {
    SourceModel Model(ThreePhase());
    Model.SetTime(milliseconds(5000));
    Download(Model, SET_THEN_RAMP);
    EXPECT_EQ(Model.UnknownCount() + Model.RejectedCount(), 0);
    EXPECT_EQ(VoltAc(Model), 230.0); // downloading changes nothing yet
    Model.Handle("SEQ:GO,1");
    const struct {
        long long AfterGoMs;
        double Volt;
        bool Running;
    } Timeline[] = {
        {0, 100, true},    {999, 100, true},     {1000, 100, true},  {1500, 125, true},
        {2000, 150, true}, {2999, 199.95, true}, {3000, 200, false}, {9000, 200, false},
    };
    for (const auto& T : Timeline) {
        Model.SetTime(milliseconds(5000 + T.AfterGoMs));
        EXPECT_NEAR(VoltAc(Model), T.Volt, 1e-9) << T.AfterGoMs;
        EXPECT_NEAR(VoltAc(Model, 3), T.Volt, 1e-9) << T.AfterGoMs;
        EXPECT_EQ(Model.SequenceRunning(), T.Running) << T.AfterGoMs;
        EXPECT_EQ(Model.Handle("SEQ:STAT?"), T.Running ? "1" : "0") << T.AfterGoMs;
    }
}

TEST(SimSequence, CountRepeatsAndStopHoldsTheValue) {
    SourceModel Model(ThreePhase());
    Download(Model, SET_THEN_RAMP, "2");
    Model.Handle("SEQ:GO,2");
    Model.Advance(milliseconds(3000)); // second pass begins: set step again
    EXPECT_EQ(VoltAc(Model), 100.0);
    EXPECT_TRUE(Model.SequenceRunning());
    Model.Advance(milliseconds(3000));
    EXPECT_FALSE(Model.SequenceRunning());
    EXPECT_EQ(VoltAc(Model), 200.0);

    Model.Handle("SEQ:GO,0"); // until stopped
    Model.Advance(milliseconds(3 * 3000 + 1500));
    EXPECT_TRUE(Model.SequenceRunning());
    EXPECT_EQ(VoltAc(Model), 125.0);
    Model.Handle("SEQ:STOP,");
    Model.Advance(milliseconds(500));
    EXPECT_EQ(VoltAc(Model), 125.0);
    Model.Handle("SEQ:GO,0");
    Model.Handle("SEQ:STOP"); // the GPIB form without comma
    EXPECT_FALSE(Model.SequenceRunning());
}

TEST(SimSequence, CommandCodesReachTheirSetpoints) {
    const struct {
        Step S;
        const char* Query;
        const char* Answer;
    } Cases[] = {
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
    for (const auto& C : Cases) {
        SourceModel Model(ThreePhase());
        Download(Model, {C.S, {"00.00.00.000", "255", "0"}});
        Model.Handle("SEQ:GO,1");
        Model.Advance(milliseconds(1000));
        EXPECT_FALSE(Model.SequenceRunning()) << C.S.Code;
        EXPECT_EQ(Model.Handle(C.Query), C.Answer) << "code " << C.S.Code;
    }
}

TEST(SimSequence, StoreLoadAndRefusedDownloads) {
    SourceModel Model(ThreePhase());
    Download(Model, SET_THEN_RAMP);
    Model.Handle("SEQ:STORE,2");
    Download(Model, {{"00.00.01.000", "4", "50"}, {"00.00.00.000", "255", "0"}});
    Model.Handle("SEQ:LOAD,2");
    Model.Handle("SEQ:GO,1");
    Model.Advance(milliseconds(2000));
    EXPECT_EQ(VoltAc(Model), 150.0); // the stored sequence runs

    const int Before = Model.RejectedCount();
    for (const char* Bad : {"SEQ:LOAD,5", "SEQ:STORE,10", "SEQ:SET,", "SEQ:SET,2", "SEQ:NEW,abc",
                            "SEQ:TIME,1.5", "SEQ:VAL1,", "SEQ:CNT,-1"})
        Model.Handle(Bad);
    EXPECT_EQ(Model.RejectedCount() - Before, 8);
    EXPECT_EQ(Model.Sequence().Steps.size(), 3u);

    SourceModel Empty(ThreePhase());
    Empty.Handle("SEQ:GO,1");
    EXPECT_EQ(Empty.RejectedCount(), 1);
}

TEST(SimSequence, EndlessSequenceWithoutDurationStopsAtOnce) {
    SourceModel Model(ThreePhase());
    Download(Model, {{"00.00.00.000", "4", "80"}, {"00.00.00.000", "255", "0"}}, "0");
    Model.Handle("SEQ:GO,0");
    Model.Advance(milliseconds(1));
    EXPECT_FALSE(Model.SequenceRunning());
    EXPECT_EQ(VoltAc(Model), 80.0);
}

TEST(SimSequence, WavePlaysOnceOrUntilStopped) {
    SourceModel Model(ThreePhase());
    Model.Handle("WAVE:ONCE,3");
    EXPECT_EQ(Model.Handle("wave:STAT?"), "1");
    Model.Advance(milliseconds(WAVE_ONCE_MS - 1));
    EXPECT_EQ(Model.Handle("wave:STAT?"), "1");
    Model.Advance(milliseconds(1));
    EXPECT_EQ(Model.Handle("wave:STAT?"), "0");
    Model.Handle("WAVE:LOOP,3");
    Model.Advance(milliseconds(10 * WAVE_ONCE_MS));
    EXPECT_TRUE(Model.Busy());
    Model.Handle("WAVE:STOP");
    EXPECT_EQ(Model.Handle("wave:STAT?"), "0");
    Model.Handle("WAVE:ONCE,");
    EXPECT_EQ(Model.Handle("wave:STAT?"), "0");
    EXPECT_EQ(Model.RejectedCount(), 1);
}
