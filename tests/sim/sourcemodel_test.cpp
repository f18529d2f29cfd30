// The simulated source's device model, driven line by line as the transports
// drive it.
#include "sourcemodel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

using namespace tezsim;

namespace {

// The configuration is filled through the reference, and the option list is applied on top only
// when one is given. A failed EXPECT marks the test as failed but still returns a configuration,
// so the caller carries on.
ModelConfig Preset(const std::string& Name, const std::string& Options = "") {
    ModelConfig Config;
    EXPECT_TRUE(PresetConfig(Name, Config));
    if (!Options.empty()) {
        EXPECT_TRUE(ApplyOptionList(Options, Config));
    }
    return Config;
}

// Handle returns an optional, empty when the line has no answer. The placeholder text lets such a
// case show up in a plain string comparison.
std::string Ask(SourceModel& Model, const std::string& Line) {
    return Model.Handle(Line).value_or("<none>");
}

// The number in the first five characters, milliamperes scaled, as the test
// evaluation reads an answer.
double Number(const std::string& Answer) {
    // Five characters hold the digits and the decimal point, and the unit follows at index 5.
    // "12.00A" gives 12 and "50.00mA" gives 0.05. Shorter texts must not be passed in, since the
    // second substr would throw.
    double Value = std::strtod(Answer.substr(0, 5).c_str(), nullptr);
    if (Answer.substr(5, 2) == "mA")
        Value /= 1000.0;
    return Value;
}

} // namespace

TEST(SimSourceModel, SettingsChangeTheReadBack) {
    // The answers also fix the number format: the count of decimals follows the size of the value,
    // as in 115.0V, 12.50V and 2.000A, and 0.05 A is shown as 50.00mA. Sour2 after SOUR:PHAS,10
    // reads 130.0, which is 10 plus the 120 degree offset of phase 2.
    const struct {
        const char* Command;
        const char* Query;
        const char* Answer;
    } Cases[] = {
        {"SOUR:VOLTAC,115", "Sour:voltac?", "115.0V"},
        {"SOUR:VOLTAC,115", "Sour3:voltac?", "115.0V"},
        {"SOUR2:VOLTAC,120", "Sour2:voltac?", "120.0V"},
        {"SOUR2:VOLTAC,120", "Sour1:voltac?", "230.0V"},
        {"sour:voltac,0", "Sour:voltac?", "0.000V"},
        {"SOUR:VOLTDC,12.5", "Sour:voltdc?", "12.50V"},
        {"SOUR3:VOLTDC,-5", "Sour3:voltdc?", "-5.00V"},
        {"SOUR:CURR,0.05", "Sour:curr?", "50.00mA"},
        {"SOUR1:CURR,2", "Sour1:curr?", "2.000A"},
        {"SOUR:FREQ,60", "Sour:freq?", "60.00Hz"},
        {"SOUR:FREQ,60", "Sour2:freq?", "60.00Hz"},
        {"SOUR:PHAS,10", "Sour:phas?", "10.0"},
        {"SOUR:PHAS,10", "Sour2:phas?", "130.0"},
        {"SOUR3:PHAS,200", "Sour3:phas?", "200.0"},
        {"WAVE:GAIN,80", "wave:gain?", "80.0"},
        {"WAVE:GAIN3,50", "wave:gain3?", "50.0"},
        {"SOUR:POWMAX,100", "Sour:powmax?", "100.0W"},
        {"SOUR:CURRMAX,5", "sour:currmax?", "5.000A"},
        {"SOUR:CURRTIME,2", "sour:currtime?", "2.000s"},
        {"OUTP,1", "outp:stat?", "1"},
        {"OUTP:AUX,1", "outp:aux?", "1"},
        {"OUTP:PHASON,1", "outp:phason?", "1"},
        {"OUTP:OT1,1", "outp:ot1?", "1"},
        {"SOUR:CURRRNG,1", "Sour:currrng?", "1"},
        {"SYST:RWL", "SYST:LOCK?", "1"},
        {"WAVE:LOOP,3", "wave:STAT?", "1"},
    };
    for (const auto& C : Cases) {
        // A new model for each row makes the rows independent, so they can be reordered or
        // extended freely. OT1 and CR2 are enabled for the rows whose commands exist only with an
        // option.
        SourceModel Model(Preset("3p", "3P,CR2,OT1"));
        EXPECT_EQ(Model.Handle(C.Command), std::nullopt) << C.Command;
        EXPECT_EQ(Ask(Model, C.Query), C.Answer) << C.Command << " then " << C.Query;
        // Both counters must stay at zero, which shows that the line was recognised and its value
        // accepted.
        EXPECT_EQ(Model.UnknownCount() + Model.RejectedCount(), 0) << C.Command;
    }
}

TEST(SimSourceModel, RefusedValuesKeepTheSetpoint) {
    // Each row tries one bad value: empty, followed by a stray character, above the rating, with a
    // decimal comma, or no valid switch state. The answer expected is what the untouched preset
    // gives, so a new row needs the preset's own value there.
    const struct {
        const char* Command;
        const char* Query;
        const char* Answer;
    } Cases[] = {
        {"SOUR:VOLTAC,", "Sour:voltac?", "230.0V"},
        {"SOUR:VOLTAC,230\xB0", "Sour:voltac?", "230.0V"},
        {"SOUR2:PHAS,120.0\xB0", "Sour2:phas?", "120.0"},
        {"WAVE:GAIN,100.0%", "wave:gain?", "100.0"},
        {"SOUR:VOLTAC,999", "Sour:voltac?", "230.0V"},
        {"SOUR:CURR,13", "Sour:curr?", "12.00A"}, // above IMax
        {"SOUR:FREQ,12,5", "Sour:freq?", "50.00Hz"},
        {"OUTP,2", "outp:stat?", "0"},
    };
    for (const auto& C : Cases) {
        SourceModel Model(Preset("3p"));
        Model.Handle(C.Command);
        EXPECT_EQ(Ask(Model, C.Query), C.Answer) << C.Command;
        // Exactly one rejection is expected, so a line that was silently dropped or counted twice
        // fails too.
        EXPECT_EQ(Model.RejectedCount(), 1) << C.Command;
        EXPECT_EQ(Model.UnknownCount(), 0) << C.Command;
    }
}

TEST(SimSourceModel, UnknownLinesAreIgnoredAndCounted) {
    SourceModel Model(Preset("1p"));
    std::string Reported;
    // The callback collects the reports in one string through a captured reference, each closed by
    // a semicolon to keep neighbours apart.
    Model.SetDiagnostics([&](const std::string& Text) { Reported += Text + ";"; });
    // A command the model lacks is treated like a misspelt one: on this single-phase preset
    // without options, a phase 3 query and an OT1 command are just as unknown as FOO?. Settings
    // and queries both count, one for each line.
    for (const char* Line : {"FOO?", "SOUR:BOGUS,1", "meas2:volt?", "Sour3:voltac?", "outp:ot1?",
                             "OUTP:OT1,1", "SOUR:CURRRNG,1", "SOUR1:POWMAX,5"})
        EXPECT_EQ(Model.Handle(Line), std::nullopt) << Line;
    EXPECT_EQ(Model.UnknownCount(), 8);
    EXPECT_EQ(Model.RejectedCount(), 0);
    EXPECT_NE(Reported.find("unknown: meas2:volt?;"), std::string::npos);
    EXPECT_EQ(Ask(Model, "  *tez?\r"), "0"); // surrounding blanks and CR tolerated
}

TEST(SimSourceModel, IdentityAndOptions) {
    SourceModel ThreePhase(Preset("3p"));
    EXPECT_EQ(Ask(ThreePhase, "*idn?"), "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08");
    EXPECT_EQ(Ask(ThreePhase, "*opt?"), "3P");
    SourceModel OnePhase(Preset("1p"));
    EXPECT_EQ(Ask(OnePhase, "*idn?"), "Korvan Zedededuro GmbH,TEZ-0400-PS,123456,3.08");
    // A model without options answers "0", not an empty line.
    EXPECT_EQ(Ask(OnePhase, "*opt?"), "0");
    // The list is passed in another order than the answer gives it, which shows that the answer
    // doesn't depend on the order of input.
    SourceModel All(Preset("1p", "OT1,CR2,3P"));
    EXPECT_EQ(Ask(All, "*opt?"), "3P,CR2,OT1");
    ModelConfig Config;
    EXPECT_FALSE(ApplyOptionList("3P,XYZ", Config));
}

// The output is never switched on here, so this also checks that a fresh model starts with it off
// and with an empty status word.
TEST(SimSourceModel, OutputOffReadsZeros) {
    SourceModel Model(Preset("3p"));
    for (const char* Query : {"meas:volt?", "meas2:curr?", "meas3:pow?", "meas:va?", "meas:currp?",
                              "meas:pfact?", "meas:cfact?", "meas:revpow?"})
        EXPECT_EQ(Number(Ask(Model, Query)), 0.0) << Query;
    EXPECT_EQ(Ask(Model, "*tez?"), "0");
}

TEST(SimSourceModel, MeasuredValuesFollowTheLoadAndLimitsSetStatusBits) {
    SourceModel Model(Preset("3p"));
    // All three loads are set before the output goes on, so the first readings already belong to
    // 100 ohms.
    Model.SetLoadOhms({100.0, 100.0, 100.0});
    Model.Handle("OUTP,1");
    // 230 V on 100 ohms: 2.3 A, 529 W on every phase.
    const struct {
        const char* Query;
        double Value;
    } Free[] = {
        {"meas:volt?", 230.0}, {"meas:curr?", 2.3},     {"meas3:pow?", 529.0},
        {"meas2:va?", 529.0},  {"meas:pfact?", 1.0},    {"meas:cfact?", 1.414},
        {"meas:revpow?", 0.0}, {"meas:currp?", 3.2527},
    };
    for (const auto& C : Free)
        EXPECT_NEAR(Number(Ask(Model, C.Query)), C.Value, 0.002 * C.Value + 0.001) << C.Query;
    EXPECT_EQ(Ask(Model, "*tez?"), "0");

    // Phase 2 limited to 1 A: constant current, its voltage drops.
    Model.Handle("SOUR2:CURR,1");
    EXPECT_NEAR(Number(Ask(Model, "meas2:curr?")), 1.0, 0.002);
    EXPECT_NEAR(Number(Ask(Model, "meas2:volt?")), 100.0, 0.2);
    // Limiting on phase 2 is reported as 16; the same condition on phase 1 is the 8 tested at the
    // end.
    EXPECT_EQ(Ask(Model, "*tez?"), "16");

    // PMax 400 W: phases 1 and 3 (529 W) overload, phase 2 (100 W) does not.
    Model.Handle("SOUR:POWMAX,400");
    // Phase 2 stays in current limiting at 100 V * 1 A, so its 16 remains next to the new bits 1
    // and 2.
    EXPECT_EQ(Ask(Model, "*tez?"), std::to_string(1 | 2 | 16));

    // A short circuit on phase 1 holds its current limit.
    Model.SetLoadOhms({0.0, 100.0, 100.0});
    // With 0 ohms no voltage can build up, so the current is the preset's 12 A limit, not a
    // quotient of voltage and load.
    EXPECT_NEAR(Number(Ask(Model, "meas:curr?")), 12.0, 0.03);
    EXPECT_EQ(Number(Ask(Model, "meas:volt?")), 0.0);
    // The mask ignores the bits that the earlier power and phase 2 limits may still set.
    EXPECT_EQ(Model.StatusWord() & 8, 8);
}

TEST(SimSourceModel, PeakCurrentIsHeldUntilCleared) {
    SourceModel Model(Preset("1p"));
    Model.SetLoadOhms({100.0, 100.0, 100.0});
    Model.Handle("OUTP,1");
    // The voltage is lowered only after the output has been on at 230 V. The new peak would be
    // 1.4142 A, so a held 3.2527 A shows that the maximum is kept and not the latest value.
    Model.Handle("SOUR:VOLTAC,100");
    EXPECT_NEAR(Model.HeldPeak(1), 3.2527, 1e-3); // from 230 V before the change
    Model.Handle("OUTP,0");
    EXPECT_NEAR(Model.HeldPeak(1), 3.2527, 1e-3);
    // Clearing happens with the output off; with current flowing, a new peak would be recorded and
    // the zero could not be seen.
    Model.Handle("SOUR:CURRCLR");
    EXPECT_EQ(Number(Ask(Model, "meas:currp?")), 0.0);
    Model.Handle("OUTP,1");
    EXPECT_NEAR(Number(Ask(Model, "meas:currp?")), 1.4142, 0.003);
}

TEST(SimSourceModel, NoiseIsSmallAndRepeatableBySeed) {
    // Two models with the same seed are driven in step. A query sent to only one of them would
    // shift its noise and break the comparison.
    SourceModel A(Preset("1p"), 42), B(Preset("1p"), 42);
    A.Handle("OUTP,1");
    B.Handle("OUTP,1");
    std::set<std::string> Distinct;
    for (int I = 0; I < 20; ++I) {
        const std::string Answer = Ask(A, "meas:pow?");
        EXPECT_EQ(Answer, Ask(B, "meas:pow?"));
        EXPECT_NEAR(Number(Answer), 264.5, 264.5 * 6e-4);
        Distinct.insert(Answer);
    }
    // Twenty answers must show at least two different texts, so noise that is lost in the rounding
    // of the display fails the test.
    EXPECT_GT(Distinct.size(), 1u); // the display looks alive
}

TEST(SimSourceModel, StatesAreSavedAndRecalled) {
    SourceModel Model(Preset("3p"));
    Model.Handle("SOUR:VOLTAC,100");
    Model.Handle("SOUR2:CURR,4");
    // Slot 3 takes the 100 V and 4 A set just before. Both are then changed, so the recall has to
    // bring back a setpoint for all phases and one for phase 2 alone.
    Model.Handle("*SAV,3");
    Model.Handle("SOUR:VOLTAC,200");
    Model.Handle("SOUR2:CURR,5");
    Model.Handle("OUTP,1");
    Model.Handle("*RCL,3");
    EXPECT_EQ(Ask(Model, "Sour:voltac?"), "100.0V");
    EXPECT_EQ(Ask(Model, "Sour2:curr?"), "4.000A");
    EXPECT_EQ(Ask(Model, "outp:stat?"), "1"); // recall leaves the output as it is
    Model.Handle("*RCL,0");                   // never saved: the factory state
    EXPECT_EQ(Ask(Model, "Sour:voltac?"), "230.0V");
    // Slots 10 and -1 are out of range; the other two lines have no usable number. Each adds one
    // rejection.
    for (const char* Bad : {"*SAV,10", "*RCL,-1", "*SAV,", "*RCL,x"})
        Model.Handle(Bad);
    EXPECT_EQ(Model.RejectedCount(), 4);
}

TEST(SimSourceModel, ModelConfigurationDownload) {
    SourceModel Model(Preset("1p"));
    // The configuration lines and ordinary commands are mixed in one download. The voltage,
    // current and power ratings lead, and the setpoints that must fit them follow. Every line has
    // to pass without an answer and without raising a counter.
    for (const char* Line :
         {"setpower,6500", "setvolt,1000", "setvoltac,700", "setcurr,20", "setfreq,2000",
          "setopt,1", "eepreset", "sour:voltac,0", "sour:curr,20", "sour:currmax,20", "dflt,0,",
          "outp:pon,0", "setmod,TEZ-6000-PS", "*sav,0"})
        EXPECT_EQ(Model.Handle(Line), std::nullopt) << Line;
    EXPECT_EQ(Model.UnknownCount() + Model.RejectedCount(), 0);
    EXPECT_EQ(Ask(Model, "*idn?"), "Korvan Zedededuro GmbH,TEZ-6000-PS,123456,3.08");
    EXPECT_EQ(Ask(Model, "*opt?"), "OT1");
    Model.Handle("SOUR:VOLTAC,650");
    EXPECT_EQ(Ask(Model, "Sour:voltac?"), "650.0V"); // within the new AC rating
    // Option code 4 yields MB2 alone, so a setopt line overwrites what the earlier setopt,1 had
    // selected.
    Model.Handle("setopt,4");
    EXPECT_EQ(Ask(Model, "*opt?"), "MB2");
    // Each of these two lines is recognised but has its value refused, so the rejected counter
    // goes from 0 to 2.
    Model.Handle("setopt,2");
    Model.Handle("setmod,A,B");
    EXPECT_EQ(Model.RejectedCount(), 2);
}
