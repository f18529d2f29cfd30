// The one check every setpoint passes before it is sent: each limit key,
// the forms a command may take on the wire, values the limit cannot be
// checked against, and commands that are no setpoint.
#include "setpointlimits.h"

#include <gtest/gtest.h>

namespace {

StationSettings limitedStation() {
    StationSettings s;
    s.limits.maxVoltageAC = 250;
    s.limits.maxVoltageDC = 300;
    s.limits.maxCurrent = 5;
    s.limits.minFrequency = 45;
    s.limits.maxFrequency = 65;
    s.limits.maxPower = 1000;
    s.file = "/home/u/.config/tez-control/station.ini";
    return s;
}

struct Case {
    const char* line;
    // Empty: the line may be sent.
    const char* refusal;
};

TEST(SetpointLimits, EachLimitAndEachCommandForm) {
    const Case cases[] = {
        {"SOUR:VOLTAC,230\n", ""},
        {"SOUR:VOLTAC,250\n", ""},
        {"SOUR:VOLTAC,300\n", "SOUR:VOLTAC,300 refused: above the station's MaxVoltageAC 250 V "
                              "(/home/u/.config/tez-control/station.ini)"},
        {"SOUR2:VOLTAC,250.5", "SOUR2:VOLTAC,250.5 refused: above the station's MaxVoltageAC"},
        {"sour:voltac, 3e2 ", "sour:voltac, 3e2 refused: above the station's MaxVoltageAC"},
        {"  SOUR3:VOLTAC 251", "SOUR3:VOLTAC 251 refused: above"},
        {":SOUR:VOLTAC,260", ":SOUR:VOLTAC,260 refused: above"},
        {"SOUR1:VOLTAC,120.0V", ""},
        {"SOUR:VOLTDC,-301", "SOUR:VOLTDC,-301 refused: above the station's MaxVoltageDC 300 V"},
        {"SOUR:VOLTDC,299", ""},
        {"SOUR:CURR,5.01", "refused: above the station's MaxCurrent 5 A"},
        {"SOUR2:CURR,4.5", ""},
        {"SOUR:CURRMAX,6", "refused: above the station's MaxCurrent 5 A"},
        {"SOUR:FREQ,44.9", "SOUR:FREQ,44.9 refused: below the station's MinFrequency 45 Hz"},
        {"SOUR:FREQ,65.1", "refused: above the station's MaxFrequency 65 Hz"},
        {"SOUR1:FREQ,50Hz", ""},
        {"SOUR:POWMAX,1200", "refused: above the station's MaxPower 1000 W"},
        {"SOUR:POWMAX,900", ""},
        // A value the limit cannot be checked against is not sent.
        {"SOUR:VOLTAC,", "SOUR:VOLTAC, refused: '' is no plain number, so the station's "
                         "MaxVoltageAC 250 V (/home/u/.config/tez-control/station.ini) cannot "
                         "be checked"},
        {"SOUR:VOLTAC,230,5", "refused: '230,5' is no plain number"},
        {"SOUR:VOLTAC,0.3kV", "refused: '0.3kV' is no plain number"},
        {"SOUR:CURR,inf", "refused: 'inf' is no plain number"},
        // Two commands on one line: the second one counts as well.
        {"OUTP,1\nSOUR:VOLTAC,400\n", "SOUR:VOLTAC,400 refused"},
        {"OUTP,1;SOUR:VOLTAC,400", "SOUR:VOLTAC,400 refused"},
        // Queries and other commands pass, whatever their numbers.
        {"SOUR:VOLTAC?", ""},
        {"SOUR:PHAS,720", ""},
        {"SOUR:CURRTIME,9999", ""},
        {"WAVE:GAIN,500", ""},
        {"SETVOLTAC,700", ""},
        {"SEQ:VAL1,900", ""},
        {"OUTP,1", ""},
        {"*RCL,3", ""},
        {"SOURCE:VOLTAC,900", ""},
        {"", ""},
    };
    const StationSettings station = limitedStation();
    for (const Case& c : cases) {
        const QString refusal = setpointLimitRefusal(c.line, station);
        if (QString(c.refusal).isEmpty())
            EXPECT_TRUE(refusal.isEmpty()) << c.line << " -> " << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.contains(c.refusal)) << c.line << " -> " << refusal.toStdString();
    }
}

TEST(SetpointLimits, AMissingKeyIsNoLimit) {
    StationSettings onlyMinFrequency;
    onlyMinFrequency.limits.minFrequency = 45;
    for (const char* line : {"SOUR:VOLTAC,9000", "SOUR:VOLTDC,abc", "SOUR:CURR,100",
                             "SOUR:FREQ,5000", "SOUR:POWMAX,1e9"})
        EXPECT_EQ(setpointLimitRefusal(line, onlyMinFrequency), "") << line;
    EXPECT_NE(setpointLimitRefusal("SOUR:FREQ,40", onlyMinFrequency), "");
    // No station file: nothing is refused, and the message names no file
    // where limits were set without one.
    EXPECT_EQ(setpointLimitRefusal("SOUR:VOLTAC,9000", StationSettings()), "");
    EXPECT_EQ(setpointLimitRefusal("SOUR:FREQ,40", onlyMinFrequency),
              "SOUR:FREQ,40 refused: below the station's MinFrequency 45 Hz");
}

TEST(SetpointLimits, ParsesWhatTheCommandSets) {
    const auto s = parseSetpointCommand(" sour2:voltdc , 12.5 \n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->quantity, SetpointQuantity::VoltageDC);
    EXPECT_EQ(s->value, "12.5");
    EXPECT_FALSE(parseSetpointCommand("SOUR2:VOLTDC?"));
    EXPECT_FALSE(parseSetpointCommand("MEAS:VOLTAC,1"));
}

} // namespace
