// The simulator's number texts: what the program's displays and the test
// evaluation read from the first five characters.
#include "numberformat.h"

#include <gtest/gtest.h>

using namespace tezsim;

// The texts are five characters long, so the number of decimals shrinks as the value grows.
// Rounding comes before that choice: 9.9996 with three decimals would become 10.000, one character
// too many, so it turns into "10.00", and 999.96 becomes " 1000" with a blank in front. A value
// that rounds to zero, such as -0.0001, loses its minus sign.
TEST(SimNumberFormat, FiveCharacterNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {230.0, "230.0"},  {12.5, "12.50"},    {0.435, "0.435"}, {9.9996, "10.00"},
        {3750, " 3750"},   {-9.5, "-9.50"},    {0.0, "0.000"},   {-0.0001, "0.000"},
        {999.96, " 1000"}, {1.41421, "1.414"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFive(c.value), c.text) << c.value;
}

// Zero stays in amperes although it is below the limit for milliamperes.
TEST(SimNumberFormat, CurrentsBelowOneTenthAmpereInMilliamperes) {
    EXPECT_EQ(formatCurrent(0.0125), "12.50mA");
    EXPECT_EQ(formatCurrent(0.435), "0.435A");
    EXPECT_EQ(formatCurrent(0.0), "0.000A");
    EXPECT_EQ(formatCurrent(12.0), "12.00A");
}

TEST(SimNumberFormat, ScpiFloatAndOneDecimal) {
    EXPECT_EQ(formatScpi(230.123), "+2.30123E+02");
    EXPECT_EQ(formatScpi(-0.5), "-5.00000E-01");
    EXPECT_EQ(formatScpi(0.0), "+0.00000E+00");
    EXPECT_EQ(formatOneDecimal(120.0), "120.0");
    // The minus sign goes when the rounded value is zero.
    EXPECT_EQ(formatOneDecimal(-0.01), "0.0");
}

// The whole text has to be a number, so a trailing unit or degree sign refuses it. "inf" and
// "0x10" are listed because strtod would accept them.
TEST(SimNumberFormat, SettingValuesAcceptPlainNumbersOnly) {
    const struct {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"230", true, 230},   {" 5.0", true, 5},   {"-1.5", true, -1.5},  {".5", true, 0.5},
        {"2.3E2", true, 230}, {"", false, 0},      {"230\xB0", false, 0}, {"100%", false, 0},
        {"12,5", false, 0},   {"1.2.3", false, 0}, {"inf", false, 0},     {"0x10", false, 0},
        {"-", false, 0},      {"1e", false, 0},    {"230V", false, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDecimal(c.text);
        // An ASSERT, since the dereference below needs a value whenever the row says accepted.
        ASSERT_EQ(parsed.has_value(), c.accepted) << '"' << c.text << '"';
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(*parsed, c.value) << c.text;
        }
    }
    EXPECT_EQ(parseInteger(" 3 "), 3);
    EXPECT_FALSE(parseInteger("3.5").has_value());
    EXPECT_FALSE(parseInteger("+-3").has_value());
}

TEST(SimNumberFormat, StepTimes) {
    EXPECT_EQ(parseStepTime("00.00.01.500"), 1500);
    // Hours, minutes, seconds and milliseconds: 3723 s and 4 ms give 3723004.
    EXPECT_EQ(parseStepTime("01.02.03.004"), ((60 + 2) * 60 + 3) * 1000 + 4);
    for (const char* bad : {"", "00.00.01", "00:00:01.500", "00.60.00.000", "0a.00.00.000"})
        EXPECT_FALSE(parseStepTime(bad).has_value()) << bad;
}
