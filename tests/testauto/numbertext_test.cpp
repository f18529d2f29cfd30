/*
 * Checks the conversions between numbers and text: padding, fixed decimals, strict parsing, step
 * times in ticks of a tenth of a second, and serial numbers that count on. They are plain
 * functions without shared state, so each test compares inputs with results.
 */
#include "numbertext.h"
#include "stepduration.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

TEST(StringFill, PadsOnTheChosenSideAndNeverCuts) {
    EXPECT_EQ(blankPadded("ab", 5, true), "   ab");
    EXPECT_EQ(blankPadded("ab", 5, false), "ab   ");
    EXPECT_EQ(blankPadded("abcdef", 5, true), "abcdef");
    EXPECT_EQ(blankPadded("", 2, false), "  ");
    EXPECT_EQ(zeroPadded("7", 3, true), "007");
    EXPECT_EQ(zeroPadded("1234", 3, true), "1234");
}

TEST(NumberFormat, ThreeDecimalsAtLeastFourWide) {
    EXPECT_EQ(formatResult(230.1), "230.100");
    EXPECT_EQ(formatResult(0.0), "0.000");
    EXPECT_EQ(formatResult(-1.5), "-1.500");
    // A negative zero must not print as "-0.000".
    EXPECT_EQ(formatResult(-0.0), "0.000");
    EXPECT_EQ(formatFixed(3.0, 3, 1), "3.0");
    EXPECT_EQ(formatFixed(5.26, 6, 1), "   5.3");
}

TEST(TextToNumber, OnlyStrictDecimalTextIsANumber) {
    // Leading blanks are accepted, but trailing blanks or line ends, a comma, hex, "nan" and
    // values too large for a double give 0.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"230.1", 230.1}, {"12.50", 12.5}, {"+2.30123E+02", 230.123},
                 {"  -5", -5.0},   {".5", 0.5},     {"1.", 1.0},
                 {"5 ", 0.0},      {"abc", 0.0},    {"+2.30123E+02\r\n", 0.0},
                 {"", 0.0},        {"1e999", 0.0},  {"1,5", 0.0},
                 {"nan", 0.0},     {"0x10", 0.0}};
    for (const auto& testCase : cases)
        EXPECT_DOUBLE_EQ(textToFloat(QString::fromLatin1(testCase.text)), testCase.value)
            << testCase.text;

    EXPECT_EQ(textToInt("12"), 12);
    EXPECT_EQ(textToInt(" -3"), -3);
    EXPECT_EQ(textToInt("1.5"), 0);
    EXPECT_EQ(textToInt("NEXT"), 0);
    EXPECT_EQ(textToInt("99999999999"), 0);
}

TEST(StepDuration, RoundsEachTermHalvesToEven) {
    // A half tick rounds to the even neighbour: 50 ms is 0.5 and gives 0, 150 ms gives 2, 250 ms
    // also 2. Fields are read by position, so other separators work, and an unreadable or negative
    // field adds nothing.
    const struct {
        const char* time;
        std::int32_t ticks;
    } cases[] = {{"00.00.01.000", 10},    {"00.00.00.050", 0},
                 {"00.00.00.150", 2},     {"00.00.00.250", 2},
                 {"00.00.00.350", 4},     {"00.01.30.000", 900},
                 {"01.00.00.000", 36000}, {"00.00.-1.500", 5},
                 {"xx:yy:01,000", 10},    {"", 0}};
    for (const auto& testCase : cases)
        EXPECT_EQ(stepDurationTicks(QString::fromLatin1(testCase.time)), testCase.ticks)
            << testCase.time;
}

TEST(SerialNumber, AdvanceKeepsTheWidth) {
    EXPECT_EQ(advanceSerialNumber("0000000009"), "0000000010");
    EXPECT_EQ(advanceSerialNumber("99"), "100");
    // Text that is no number counts on from 0, padded to the old width of three.
    EXPECT_EQ(advanceSerialNumber("ABC"), "001");
    // Ten-digit numbers above the 32-bit range still count on.
    EXPECT_EQ(advanceSerialNumber("4294967296"), "4294967297");
    EXPECT_EQ(advanceSerialNumber(""), "1");
}

} // namespace
