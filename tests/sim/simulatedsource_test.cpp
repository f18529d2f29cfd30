// The simulated source's device model, driven line by line as the transports
// drive it.
#include "simulatedsource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

using namespace tezsim;

namespace {

// An empty option list leaves the preset's options untouched. The checks are EXPECT because ASSERT
// can't be used in a function that returns a value.
ModelConfig preset(const std::string& name, const std::string& options = "") {
    ModelConfig config;
    EXPECT_TRUE(presetConfig(name, config));
    if (!options.empty()) {
        EXPECT_TRUE(applyOptionList(options, config));
    }
    return config;
}

std::string ask(SimulatedSource& model, const std::string& line) {
    return model.handle(line).value_or("<none>");
}

// The number in the first five characters, milliamperes scaled, as the test
// evaluation reads an answer.
double number(const std::string& answer) {
    // The unit is looked for right behind the five characters: "50.00mA" gives 50 and then 0.05,
    // while "2.300A" stays 2.3. The answer needs at least five characters, as substr throws when
    // its start lies past the end.
    double value = std::strtod(answer.substr(0, 5).c_str(), nullptr);
    if (answer.substr(5, 2) == "mA")
        value /= 1000.0;
    return value;
}

} // namespace

TEST(SimulatedSource, SettingsChangeTheReadBack) {
    // A command without a phase number reaches all phases, while a numbered one leaves the others
    // alone, as the 230.0V row for phase 1 shows. Phase angles keep their 120 degree spacing:
    // SOUR:PHAS,10 puts phase 2 at 130. Command words are accepted in either case.
    const struct {
        const char* command;
        const char* query;
        const char* answer;
    } cases[] = {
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
    for (const auto& c : cases) {
        // Every row gets a fresh model, so no setting leaks into the next. The options are needed
        // because the OT1 and CURRRNG lines are unknown to a model that lacks them.
        SimulatedSource model(preset("3p", "3P,CR2,OT1"));
        // A setting command gives no answer; only the query that follows does.
        EXPECT_EQ(model.handle(c.command), std::nullopt) << c.command;
        EXPECT_EQ(ask(model, c.query), c.answer) << c.command << " then " << c.query;
        EXPECT_EQ(model.unknownCount() + model.rejectedCount(), 0) << c.command;
    }
}

TEST(SimulatedSource, RefusedValuesKeepTheSetpoint) {
    // The expected answers are the preset's starting values, so an unchanged reading shows the
    // refusal. An excessive value isn't clamped here: 13 A leaves 12 A in place. Trailing
    // characters such as a degree or percent sign, and a comma used as decimal point, make the
    // whole value invalid.
    const struct {
        const char* command;
        const char* query;
        const char* answer;
    } cases[] = {
        {"SOUR:VOLTAC,", "Sour:voltac?", "230.0V"},
        {"SOUR:VOLTAC,230\xB0", "Sour:voltac?", "230.0V"},
        {"SOUR2:PHAS,120.0\xB0", "Sour2:phas?", "120.0"},
        {"WAVE:GAIN,100.0%", "wave:gain?", "100.0"},
        {"SOUR:VOLTAC,999", "Sour:voltac?", "230.0V"},
        {"SOUR:CURR,13", "Sour:curr?", "12.00A"}, // above IMax
        {"SOUR:FREQ,12,5", "Sour:freq?", "50.00Hz"},
        {"OUTP,2", "outp:stat?", "0"},
    };
    for (const auto& c : cases) {
        SimulatedSource model(preset("3p"));
        model.handle(c.command);
        EXPECT_EQ(ask(model, c.query), c.answer) << c.command;
        // A known command with a bad value counts as rejected, never as unknown; the two counters
        // are kept apart.
        EXPECT_EQ(model.rejectedCount(), 1) << c.command;
        EXPECT_EQ(model.unknownCount(), 0) << c.command;
    }
}

TEST(SimulatedSource, UnknownLinesAreIgnoredAndCounted) {
    SimulatedSource model(preset("1p"));
    std::string reported;
    // The semicolon marks the end of each report, so the search below matches a complete message
    // and not just the start of a longer one.
    model.setDiagnostics([&](const std::string& text) { reported += text + ";"; });
    // Several of these lines are valid on other configurations: phases 2 and 3 need a three-phase
    // model, and the OT1 and CURRRNG lines need their options. Here they count as unknown, not as
    // rejected values.
    for (const char* line : {"FOO?", "SOUR:BOGUS,1", "meas2:volt?", "Sour3:voltac?", "outp:ot1?",
                             "OUTP:OT1,1", "SOUR:CURRRNG,1", "SOUR1:POWMAX,5"})
        EXPECT_EQ(model.handle(line), std::nullopt) << line;
    EXPECT_EQ(model.unknownCount(), 8);
    EXPECT_EQ(model.rejectedCount(), 0);
    EXPECT_NE(reported.find("unknown: meas2:volt?;"), std::string::npos);
    EXPECT_EQ(ask(model, "  *tez?\r"), "0"); // surrounding blanks and CR tolerated
}

TEST(SimulatedSource, IdentityAndOptions) {
    SimulatedSource threePhase(preset("3p"));
    EXPECT_EQ(ask(threePhase, "*idn?"), "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08");
    EXPECT_EQ(ask(threePhase, "*opt?"), "3P");
    SimulatedSource onePhase(preset("1p"));
    EXPECT_EQ(ask(onePhase, "*idn?"), "Korvan Zedededuro GmbH,TEZ-0400-PS,123456,3.08");
    EXPECT_EQ(ask(onePhase, "*opt?"), "0");
    // The options are given out of order on purpose: the answer lists them in the model's own
    // fixed order.
    SimulatedSource all(preset("1p", "OT1,CR2,3P"));
    EXPECT_EQ(ask(all, "*opt?"), "3P,CR2,OT1");
    ModelConfig config;
    // One unknown name makes the call fail, even though 3P before it is valid.
    EXPECT_FALSE(applyOptionList("3P,XYZ", config));
}

// The ratios, power factor and crest factor, must read 0 as well, although there is no current or
// voltage to form them from.
TEST(SimulatedSource, OutputOffReadsZeros) {
    SimulatedSource model(preset("3p"));
    for (const char* query : {"meas:volt?", "meas2:curr?", "meas3:pow?", "meas:va?", "meas:currp?",
                              "meas:pfact?", "meas:cfact?", "meas:revpow?"})
        EXPECT_EQ(number(ask(model, query)), 0.0) << query;
    EXPECT_EQ(ask(model, "*tez?"), "0");
}

TEST(SimulatedSource, MeasuredValuesFollowTheLoadAndLimitsSetStatusBits) {
    SimulatedSource model(preset("3p"));
    model.setLoadOhms({100.0, 100.0, 100.0});
    model.handle("OUTP,1");
    // 230 V on 100 ohms: 2.3 A, 529 W on every phase.
    const struct {
        const char* query;
        double value;
    } free[] = {
        {"meas:volt?", 230.0}, {"meas:curr?", 2.3},     {"meas3:pow?", 529.0},
        {"meas2:va?", 529.0},  {"meas:pfact?", 1.0},    {"meas:cfact?", 1.414},
        {"meas:revpow?", 0.0}, {"meas:currp?", 3.2527},
    };
    for (const auto& c : free)
        EXPECT_NEAR(number(ask(model, c.query)), c.value, 0.002 * c.value + 0.001) << c.query;
    EXPECT_EQ(ask(model, "*tez?"), "0");

    // Phase 2 limited to 1 A: constant current, its voltage drops.
    model.handle("SOUR2:CURR,1");
    EXPECT_NEAR(number(ask(model, "meas2:curr?")), 1.0, 0.002);
    EXPECT_NEAR(number(ask(model, "meas2:volt?")), 100.0, 0.2);
    // Only the bit with value 16 is set, for phase 2 in current limiting.
    EXPECT_EQ(ask(model, "*tez?"), "16");

    // PMax 400 W: phases 1 and 3 (529 W) overload, phase 2 (100 W) does not.
    model.handle("SOUR:POWMAX,400");
    // The overload adds bits 1 and 2 while phase 2 goes on limiting, so the word is 19.
    EXPECT_EQ(ask(model, "*tez?"), std::to_string(1 | 2 | 16));

    // A short circuit on phase 1 holds its current limit.
    model.setLoadOhms({0.0, 100.0, 100.0});
    EXPECT_NEAR(number(ask(model, "meas:curr?")), 12.0, 0.03);
    EXPECT_EQ(number(ask(model, "meas:volt?")), 0.0);
    // Only the bit for phase 1 is tested, because the limits set earlier are still in force and
    // can hold other bits.
    EXPECT_EQ(model.statusWord() & 8, 8);
}

// The order of steps matters. The peak is first taken at 230 V, so the lower voltage must not
// reduce it, nor must switching off. It is cleared while the output is off, so that zero can be
// seen; switching on again then records the peak for 100 V on 100 ohms, 1.4142 A.
TEST(SimulatedSource, PeakCurrentIsHeldUntilCleared) {
    SimulatedSource model(preset("1p"));
    model.setLoadOhms({100.0, 100.0, 100.0});
    model.handle("OUTP,1");
    model.handle("SOUR:VOLTAC,100");
    EXPECT_NEAR(model.heldPeak(1), 3.2527, 1e-3); // from 230 V before the change
    model.handle("OUTP,0");
    EXPECT_NEAR(model.heldPeak(1), 3.2527, 1e-3);
    model.handle("SOUR:CURRCLR");
    EXPECT_EQ(number(ask(model, "meas:currp?")), 0.0);
    model.handle("OUTP,1");
    EXPECT_NEAR(number(ask(model, "meas:currp?")), 1.4142, 0.003);
}

TEST(SimulatedSource, NoiseIsSmallAndRepeatableBySeed) {
    // Equal seeds give equal noise only while both models receive the same lines in the same
    // order, so every command and query below goes to both.
    SimulatedSource a(preset("1p"), 42), b(preset("1p"), 42);
    a.handle("OUTP,1");
    b.handle("OUTP,1");
    std::set<std::string> distinct;
    for (int i = 0; i < 20; ++i) {
        const std::string answer = ask(a, "meas:pow?");
        EXPECT_EQ(answer, ask(b, "meas:pow?"));
        // With no load set, the model's own default load gives 264.5 W, which is 230 V squared
        // over 200 ohms. The noise may move it by about 0.16 W.
        EXPECT_NEAR(number(answer), 264.5, 264.5 * 6e-4);
        distinct.insert(answer);
    }
    EXPECT_GT(distinct.size(), 1u); // the display looks alive
}

TEST(SimulatedSource, StatesAreSavedAndRecalled) {
    SimulatedSource model(preset("3p"));
    model.handle("SOUR:VOLTAC,100");
    model.handle("SOUR2:CURR,4");
    model.handle("*SAV,3");
    model.handle("SOUR:VOLTAC,200");
    model.handle("SOUR2:CURR,5");
    // The output is switched on after the save, so a recall that also restored the output would
    // switch it off and be noticed.
    model.handle("OUTP,1");
    model.handle("*RCL,3");
    EXPECT_EQ(ask(model, "Sour:voltac?"), "100.0V");
    EXPECT_EQ(ask(model, "Sour2:curr?"), "4.000A");
    EXPECT_EQ(ask(model, "outp:stat?"), "1"); // recall leaves the output as it is
    model.handle("*RCL,0");                   // never saved: the factory state
    EXPECT_EQ(ask(model, "Sour:voltac?"), "230.0V");
    // Slot numbers out of range, a missing number and a word are each rejected once.
    for (const char* bad : {"*SAV,10", "*RCL,-1", "*SAV,", "*RCL,x"})
        model.handle(bad);
    EXPECT_EQ(model.rejectedCount(), 4);
}

TEST(SimulatedSource, ModelConfigurationDownload) {
    SimulatedSource model(preset("1p"));
    // The lines run on one model, in order, and the ratings come first so that the setpoints after
    // them are judged against the new limits. None of them may give an answer.
    for (const char* line :
         {"setpower,6500", "setvolt,1000", "setvoltac,700", "setcurr,20", "setfreq,2000",
          "setopt,1", "eepreset", "sour:voltac,0", "sour:curr,20", "sour:currmax,20", "dflt,0,",
          "outp:pon,0", "setmod,TEZ-6000-PS", "*sav,0"})
        EXPECT_EQ(model.handle(line), std::nullopt) << line;
    EXPECT_EQ(model.unknownCount() + model.rejectedCount(), 0);
    EXPECT_EQ(ask(model, "*idn?"), "Korvan Zedededuro GmbH,TEZ-6000-PS,123456,3.08");
    EXPECT_EQ(ask(model, "*opt?"), "OT1");
    model.handle("SOUR:VOLTAC,650");
    EXPECT_EQ(ask(model, "Sour:voltac?"), "650.0V"); // within the new AC rating
    // The new option code replaces the set instead of adding to it: OT1 is gone from the answer.
    model.handle("setopt,4");
    EXPECT_EQ(ask(model, "*opt?"), "MB2");
    // Both commands are known, but their values are refused: this option code, and a model name
    // containing a comma, the character that separates the fields of the *idn? answer.
    model.handle("setopt,2");
    model.handle("setmod,A,B");
    EXPECT_EQ(model.rejectedCount(), 2);
}
