#include "numbertext.h"
#include "stepduration.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

TEST(StringFill, PadsOnTheChosenSideAndNeverCuts) {
    EXPECT_EQ(STRING_FILL("ab", 5, true), "   ab");
    EXPECT_EQ(STRING_FILL("ab", 5, false), "ab   ");
    EXPECT_EQ(STRING_FILL("abcdef", 5, true), "abcdef");
    EXPECT_EQ(STRING_FILL("", 2, false), "  ");
    EXPECT_EQ(STRING_FILL_ZERO("7", 3, true), "007");
    EXPECT_EQ(STRING_FILL_ZERO("1234", 3, true), "1234");
}

TEST(NumberFormat, ThreeDecimalsAtLeastFourWide) {
    EXPECT_EQ(FormatResult(230.1), "230.100");
    EXPECT_EQ(FormatResult(0.0), "0.000");
    EXPECT_EQ(FormatResult(-1.5), "-1.500");
    EXPECT_EQ(FormatResult(-0.0), "0.000");
    EXPECT_EQ(FormatFixed(3.0, 3, 1), "3.0");
    EXPECT_EQ(FormatFixed(5.26, 6, 1), "   5.3");
}

TEST(TextToNumber, OnlyStrictDecimalTextIsANumber) {
    const struct {
        const char* Text;
        double Value;
    } Cases[] = {{"230.1", 230.1}, {"12.50", 12.5}, {"+2.30123E+02", 230.123},
                 {"  -5", -5.0},   {".5", 0.5},     {"1.", 1.0},
                 {"5 ", 0.0},      {"abc", 0.0},    {"+2.30123E+02\r\n", 0.0},
                 {"", 0.0},        {"1e999", 0.0},  {"1,5", 0.0},
                 {"nan", 0.0},     {"0x10", 0.0}};
    for (const auto& Case : Cases)
        EXPECT_DOUBLE_EQ(TextToFloat(QString::fromLatin1(Case.Text)), Case.Value) << Case.Text;

    EXPECT_EQ(TextToInt("12"), 12);
    EXPECT_EQ(TextToInt(" -3"), -3);
    EXPECT_EQ(TextToInt("1.5"), 0);
    EXPECT_EQ(TextToInt("NEXT"), 0);
    EXPECT_EQ(TextToInt("99999999999"), 0);
}

TEST(StepDuration, RoundsEachTermHalvesToEven) {
    const struct {
        const char* Time;
        std::int32_t Ticks;
    } Cases[] = {{"00.00.01.000", 10},    {"00.00.00.050", 0},
                 {"00.00.00.150", 2},     {"00.00.00.250", 2},
                 {"00.00.00.350", 4},     {"00.01.30.000", 900},
                 {"01.00.00.000", 36000}, {"00.00.-1.500", 5},
                 {"xx:yy:01,000", 10},    {"", 0}};
    for (const auto& Case : Cases)
        EXPECT_EQ(StepDurationTicks(QString::fromLatin1(Case.Time)), Case.Ticks) << Case.Time;
}

TEST(SerialNumber, AdvanceKeepsTheWidth) {
    EXPECT_EQ(AdvanceSerialNumber("0000000009"), "0000000010");
    EXPECT_EQ(AdvanceSerialNumber("99"), "100");
    EXPECT_EQ(AdvanceSerialNumber("ABC"), "001");
    // Ten-digit numbers above the 32-bit range still count on.
    EXPECT_EQ(AdvanceSerialNumber("4294967296"), "4294967297");
    EXPECT_EQ(AdvanceSerialNumber(""), "1");
}

} // namespace
