// The gate to the source: every way past the station's limits that was
// found, each refused with its reason; what must pass still passes; the
// sequence commands judged by what the source holds; no limit, no gate.
#include "sourcegate.h"

#include <gtest/gtest.h>

namespace {

// MaxPower is left unset on purpose of the cases below: SOUR:POWMAX,99999 has to pass because no
// limit exists for it. The five limits that are set differ from each other, so a refusal quoting
// the wrong one shows up in the text.
StationSettings limited() {
    StationSettings station;
    station.limits.maxVoltageAC = 250;
    station.limits.maxVoltageDC = 300;
    station.limits.maxCurrent = 5;
    station.limits.minFrequency = 45;
    station.limits.maxFrequency = 65;
    // expectCases() repeats this path literally as the required end of a refusal, so the two must
    // change together.
    station.file = "/etc/station.ini";
    return station;
}

struct Case {
    const char* name;
    // A QByteArray, not a C string, so that a case can hold a zero byte. The NUL case passes its
    // length by hand: 11 characters of command, the zero, ",300" and the line end make 17.
    QByteArray bytes;
    // Empty: passes; otherwise part of the refusal.
    const char* refusal;
};

// Runs the cases in order on the caller's gate. What one case passes stays known to the next, so
// the order of a list can be part of what it tests.
void expectCases(SourceGate& gate, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString refusal = gate.refusal(c.bytes);
        if (QByteArray(c.refusal).isEmpty()) {
            EXPECT_EQ(refusal, "") << c.bytes.toStdString();
            // Passing is what moves the gate on: a SEQ:VAL1 passed here is the value a later step
            // in the same list is judged by.
            EXPECT_NO_THROW(gate.pass(c.bytes));
            continue;
        }
        // Two checks in one: the fragment gives the reason for this case, and the ending makes
        // each refusal name the station file the limit came from.
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal)) &&
                    refusal.endsWith("(station file /etc/station.ini)"))
            << refusal.toStdString();
        // The answer of refusal() alone would not stop a line; pass() has to throw for the same
        // bytes. A different exception type is not caught here and fails the test.
        try {
            gate.pass(c.bytes);
            ADD_FAILURE() << "passed";
        } catch (const GateRefusal& e) {
            EXPECT_EQ(e.message(), refusal) << "one wording";
        }
    }
}

// All the cases are refusals, so nothing is ever passed into this gate. The last two depend on
// that: SEQ:GO finds no downloaded sequence and SEQ:NEW,4 no value 1.
TEST(SourceGate, EveryBypassFoundIsRefusedWithItsReason) {
    const StationSettings station = limited();
    SourceGate gate(station);
    // Several values here are within the limits, so the form alone must refuse them: 200 after a
    // tab, 100 for a fourth phase, and 2 without a line end. Others hide an excess in their
    // notation: 2.6e2 is 260, above 250, while 0x12C, which is 300, is refused as no plain number
    // instead of being converted.
    expectCases(
        gate,
        {
            {"beyond", "SOUR:VOLTAC,300\n",
             "'SOUR:VOLTAC,300' not sent: above the station's MaxVoltageAC 250 V"},
            {"per phase, lower case", "sour2:voltac,251\n", "above the station's MaxVoltageAC"},
            {"SCPI blank", "SOUR:VOLTAC 300\n", "above"},
            {"leading colon", ":SOUR:VOLTAC,300\n", "above"},
            {"behind a semicolon", "MEAS:VOLT?;SOUR:VOLTAC,300\n", "above"},
            {"negative DC", "SOUR:VOLTDC,-301\n", "above the station's MaxVoltageDC"},
            {"current limit", "SOUR:CURRMAX,6\n", "above the station's MaxCurrent 5 A"},
            {"exponent", "SOUR:VOLTAC,2.6e2\n", "above"},
            {"unit", "SOUR:VOLTAC,300V\n", "above"},
            {"hexadecimal", "SOUR:VOLTAC,0x12C\n", "'0x12C' is no plain number"},
            {"not a number", "SOUR:VOLTAC,abc\n", "is no plain number"},
            {"another unit", "SOUR:VOLTAC,3kV\n", "is no plain number"},
            {"empty value", "SOUR:CURR,\n", "'' is no plain number"},
            {"frequency below", "SOUR1:FREQ,44\n", "below the station's MinFrequency 45 Hz"},
            // The source skips every byte up to 0x20; the gate refuses them.
            {"SOH before the comma", "SOUR:VOLTAC\x01,300\n", "control byte 0x01"},
            {"escape in front", "\x1bSOUR:VOLTAC,300\n", "control byte 0x1b"},
            {"NUL", QByteArray("SOUR:VOLTAC\0,300\n", 17), "control byte 0x00"},
            {"tab", "SOUR:VOLTAC,\t200\n", "control byte 0x09"},
            {"CR inside", "OUTP,0\rSOUR:VOLTAC,300\n", "control byte 0x0d"},
            {"not ASCII", "SOUR2:PHAS,120\xb0\n", "the byte 0xb0, which is no printable ASCII"},
            {"no line end", "SOUR:VOLTAC,2", "has no line end"},
            {"second line", "OUTP,0\nSOUR:VOLTAC,300\n", "'SOUR:VOLTAC,300' not sent"},
            {"from memory", "*RCL,1\n", "sets the output from the source's memory"},
            {"reset", "*rst\n", "sets the output from the source's memory"},
            {"defaults", "dflt,0,\n", "from the source's memory"},
            {"EEPROM reset", "EEPRESET\n", "from the source's memory"},
            {"unknown", "SOUR:VOLTAGE,100\n", "a command the gate does not know"},
            {"fourth phase", "SOUR4:VOLTAC,100\n", "does not know"},
            {"phase of a total", "SOUR2:POWMAX,100\n", "does not know"},
            {"switch value", "OUTP,2\n", "'2' is neither 0, 1, ON nor OFF"},
            {"query with a value", "*IDN? 1\n", "does not know"},
            {"wave gain", "WAVE:GAIN2,150\n", "a wave gain above 100 %"},
            {"plain command with value", "SYST:LOC,1\n", "takes no value"},
            {"unknown code", "SEQ:NEW,9\n", "'9' is no sequence code the gate knows"},
            {"octal-looking code", "SEQ:SET,016\n", "'016' is no sequence code"},
            {"code with a control byte", "SEQ:SET,4\x01\n", "control byte 0x01"},
            {"sequence not downloaded here", "SEQ:GO,1\n",
             "the sequence in the source did not come through the gate"},
            {"value 1 never sent", "SEQ:NEW,4\n", "the step's SEQ:VAL1 is not known to the gate"},
        });
    // Shown as the gate saw them.
    EXPECT_TRUE(gate.refusal("SOUR:VOLTAC\x01,300\n").startsWith("'SOUR:VOLTAC\\x01,300'"));
}

// The counterpart of the refusals, mostly at the edges: 250.0 V and -300 equal their limits and
// pass, so the comparison is strict and takes the size of a DC value without its sign. A CR
// directly before the LF passes, though one inside a line does not.
TEST(SourceGate, WhatCannotRaiseAnOutputBeyondALimitPasses) {
    const StationSettings station = limited();
    SourceGate gate(station);
    expectCases(gate, {
                          {"within", "SOUR:VOLTAC,230\n", ""},
                          {"CR LF", "SOUR:VOLTAC,230\r\n", ""},
                          {"at the limit with its unit", "sour3:voltac, 250.0 V\n", ""},
                          {"negative within", "SOUR:VOLTDC,-300\n", ""},
                          {"no power limit", "SOUR:POWMAX,99999\n", ""},
                          {"phase angle", "SOUR2:PHAS,-120\n", ""},
                          {"queries", "*idn?\nMEAS2:VOLT?\nSour:voltac?\n", ""},
                          {"switches", "OUTP,1\nOUTP:AUX,on\nSOUR:CURRRNG,1\n", ""},
                          {"panel commands", "SOUR:CURRCLR\nSYST:RWL\nWAVE:ONCE,3\n", ""},
                          {"gain up to 100", "WAVE:GAIN,100\n", ""},
                          {"store", "*SAV,3\n", ""},
                          {"empty lines", "\n\r\n  \n", ""},
                          {"the test language's words", "PAUSE\nUACTIME\nEXTVDC\n", ""},
                          {"model ratings", "setvoltac,300\nsetmod,TEZ-0400-PS\n", ""},
                          {"stop without comma", "SEQ:STOP\nSEQ:STOP,\n", ""},
                      });
}

// The source keeps the values of the next step ("SEQ:VAL1", "SEQ:VAL3")
// until a step takes them, and runs what was downloaded: the gate follows.
TEST(SourceGate, SequenceStepsAreJudgedByTheValueTheSourceHolds) {
    // Not const, unlike in the tests above: the limits are changed below while the gate exists,
    // and the gate has to judge by the new ones.
    StationSettings station = limited();
    SourceGate gate(station);
    // The list is one running story. The 300 held first blocks step code 4 (limit 250) but not
    // code 30; after 200 replaces it, code 4 passes. Code 1 fails because no SEQ:VAL3 was sent
    // yet, and code 22 because the 70 sent then is above 65.
    expectCases(gate, {
                          {"a value alone sets nothing", "SEQ:VAL1,300\n", ""},
                          {"a UAC step takes it", "SEQ:NEW,4\n", "SEQ:VAL1 (300) is above"},
                          {"a phase step may", "SEQ:NEW,30\n", ""},
                          {"lowered", "SEQ:VAL1,200\nSEQ:SET,4\n", ""},
                          {"a DC ramp", "SEQ:SET,19\n", ""},
                          {"frequency unknown", "SEQ:SET,1\n", "SEQ:VAL3 is not known"},
                          {"frequency", "SEQ:VAL3,70\n", ""},
                          {"beyond", "SEQ:SET,22\n", "SEQ:VAL3 (70) is above"},
                          {"end", "SEQ:SET,255\nSEQ:CNT,1\n", ""},
                          {"run", "SEQ:GO,1\n", ""},
                      });
    // A value the source may read otherwise is not known.
    for (const QByteArray& unsure :
         {QByteArray("SEQ:VAL1 200\n"), QByteArray(":SEQ:VAL1,200\n"),
          QByteArray("SEQ:VAL1,200;OUTP,0\n"), QByteArray("SEQ:VAL1,200V\n")}) {
        // A new gate for each spelling, since a value left from an earlier one would hide the
        // result. The line itself passes, but its 200 must not be recorded: if it were, SEQ:NEW,4
        // would be accepted as within 250.
        SourceGate fresh(station);
        fresh.pass(unsure);
        EXPECT_TRUE(fresh.refusal("SEQ:NEW,4\n").contains("not known")) << unsure.toStdString();
    }
    // Stored and loaded again: known; loaded from a memory never stored here: not.
    gate.pass("SEQ:STORE,2\n");
    // Loading is allowed even from a memory the gate knows nothing of; it is the run afterwards
    // that is refused. Loading memory 2 brings back the steps recorded at SEQ:STORE,2, and the run
    // passes again.
    gate.pass("SEQ:LOAD,3\n");
    EXPECT_TRUE(gate.refusal("SEQ:GO,1\n").contains("did not come through the gate"));
    gate.pass("SEQ:LOAD,2\n");
    EXPECT_EQ(gate.refusal("SEQ:GO,1\n"), "");
    // A limit lowered since the download holds the run too.
    station.limits.maxVoltageAC = 150;
    // The steps keep their values and are compared again at SEQ:GO. Code 30 opened the sequence as
    // step 1 and code 4 with 200 became step 2; the SEQ:NEW,4 refused earlier is not counted.
    EXPECT_TRUE(gate.refusal("SEQ:GO,1\n")
                    .contains("step 2 of the sequence in the source (200) is above the station's "
                              "MaxVoltageAC 150 V"))
        << gate.refusal("SEQ:GO,1\n").toStdString();
    // Back to 250, so that the next refusal can come only from forget() and not from the lowered
    // limit.
    station.limits.maxVoltageAC = 250;
    // A line that passed but could not go leaves nothing known.
    gate.forget();
    EXPECT_TRUE(gate.refusal("SEQ:GO,1\n").contains("did not come through the gate"));
    // Judging a whole file: what only the run can know passes.
    EXPECT_EQ(gate.lenientCopy().refusal("SEQ:NEW,4\nSEQ:GO,1\n"), "");
    // Lenient covers what is unknown, not what is known to be too high: the 300 from the first
    // line is carried to the step in the second, within one call.
    EXPECT_NE(gate.lenientCopy().refusal("SEQ:VAL1,300\nSEQ:NEW,4\n"), "");
}

// With no limit set even a control byte and a line without an end pass, so the checks of form
// depend on a limit as well.
TEST(SourceGate, WithoutALimitEverythingPassesAndNothingIsKnownOfASequence) {
    StationSettings station;
    SourceGate gate(station);
    for (const QByteArray& line :
         {QByteArray("SOUR:VOLTAC,9000\n"), QByteArray("*RCL,1\n"), QByteArray("\x01\xb0"),
          QByteArray("SEQ:VAL1,100\n"), QByteArray("SEQ:NEW,4\n")}) {
        EXPECT_EQ(gate.refusal(line), "");
        EXPECT_NO_THROW(gate.pass(line));
    }
    // The gate takes up the new limit at once, but the value and step passed before it were not
    // recorded. It therefore refuses the run although 100 would be within 250.
    station.limits.maxVoltageAC = 250;
    EXPECT_TRUE(gate.refusal("SEQ:GO,1\n").contains("did not come through the gate"))
        << "downloaded while nothing was checked";
}

// A station file that cannot be used holds back everything but queries and
// what switches off or lowers.
TEST(SourceGate, AStationFileThatCannotBeUsedLetsOnlySwitchingOffThrough) {
    // No limit is set here, which in the test above let everything through. The fault text alone
    // has to close the gate, and it is quoted in the refusal.
    StationSettings station;
    station.file = "/etc/station.ini";
    station.fault = "[Limits] MaxCurrent is not a number: '5A'";
    SourceGate gate(station);
    expectCases(gate,
                {
                    {"query", "MEAS:VOLT?\n", ""},
                    {"off", "OUTP,0\nOUTP:AUX,OFF\nWAVE:STOP\nSOUR:VOLTAC,0\n", ""},
                    {"on", "OUTP,1\n", "the station file cannot be used ([Limits] MaxCurrent"},
                    {"setpoint", "SOUR:VOLTAC,10\n", "the station file cannot be used"},
                });
}

// These lines are judged without a gate and carry no line end. With MaxVoltageAC at 250 a voltage
// of 100 is accepted, but a current of 1 is not, as no MaxCurrent is set; a current of 0 needs no
// limit. A query is no safe state line either, though the gate lets queries through.
TEST(SourceGate, ASafeStateLineMayOnlySwitchOffOrLower) {
    StationLimits limits;
    limits.maxVoltageAC = 250;
    const struct {
        QByteArray line;
        bool safe;
    } cases[] = {
        {"OUTP,0", true},          {"outp:stat,off", true},
        {"OUTP:PHASON,0", true},   {"WAVE:STOP", true},
        {"SEQ:STOP,", true},       {"SOUR:VOLTAC,0", true},
        {"SOUR:VOLTAC,100", true}, {"SOUR:CURR,0", true},
        {"OUTP,1", false},         {"SOUR:VOLTAC,300", false},
        {"SOUR:CURR,1", false},    {"SOUR:FREQ,50", false},
        {"*RST", false},           {"SOUR:CURRRNG,0", false},
        {"OUTP,0;OUTP,1", false},  {"OUTP,0\x01", false},
        {"MEAS:VOLT?", false},     {"", false},
    };
    // An empty problem text means the line is accepted, so its emptiness is compared with the
    // expected flag and the wording stays untested here.
    for (const auto& c : cases)
        EXPECT_EQ(safeStateLineProblem(c.line, limits).isEmpty(), c.safe) << c.line.toStdString();
}

} // namespace
