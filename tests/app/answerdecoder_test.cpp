// Reading the source's answers: trimming, widths, switches, status bits,
// identification and options.
#include "answerdecoder.h"
#include "displayfields.h"
#include "setpointcommands.h"

#include <gtest/gtest.h>

namespace {

// Built from its code unit, so the sign does not depend on how this source file is encoded.
const QString degree = QString(QChar(0xB0));

// Each case goes the way of a real reading: the slot's profile entry names the field and the kind,
// the raw answer is trimmed, and the kind decides the width and the unit added. In slot 4,
// "123456789012" is cut to its first 8 characters; in slot 60, "240.00" becomes "240.0" before the
// degree sign goes on. An empty answer stays empty.
TEST(AnswerDecoder, FieldTextsByKind) {
    struct Case {
        int slot;
        const char* raw;
        const char* field;
        QString shown;
    };
    const Case cases[] = {
        {4, "230.0V\r\n", "voltage1Field", "230.0V"},
        {4, "123456789012\r\n", "voltage1Field", "12345678"},
        {11, "0.000W", "reactivePower1Field", "0.000W"},
        {27, " 1.5W ", "reactivePower3Field", "1.5W"},
        {34, "230.0V\r\n", "acVoltageEdit", "230.0V"},
        {37, "50.00Hz", "frequencyEdit", "50.00Hz"},
        {38, "120\r\n", "angleEdit", "120" + degree},
        {60, "240.00\r\n", "angle3Edit", "240.0" + degree},
        {39, "100.00", "gainEdit", "100.0%"},
        {63, "5", "gain3Edit", "5%"},
        {55, "\r\n", "frequency1Edit", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const ProfileQuery& r = SourceProfile::tez().entry(c.slot);
        EXPECT_EQ(fieldObjectName(r.value), c.field);
        EXPECT_EQ(fieldText(r.kind, trimAnswer(c.raw)), c.shown);
    }
}

// The lookup has to take any number, even -1 or 1000, and answer with an entry of kind None, so
// callers can test the kind instead of checking the range first.
TEST(AnswerDecoder, SlotsWithoutReading) {
    for (int slot : {-1, 0, 28, 29, 30, 64, 100, 1000})
        EXPECT_EQ(SourceProfile::tez().entry(slot).kind, AnswerKind::None) << slot;
}

// A switch is on only when the trimmed answer is exactly "1". So " 1 \r\n" is on, while "10", "1
// x" and an empty answer are off.
TEST(AnswerDecoder, Switches) {
    struct Case {
        int slot;
        const char* raw;
        bool on;
    };
    const Case cases[] = {
        {2, " 1 \r\n", true}, {2, "0", false},     {41, "1", true},   {3, "1", true},
        {3, "10", false},     {42, "1\r\n", true}, {43, "1", true},   {43, "", false},
        {33, "1", true},      {33, "1 x", false},  {2, "1 x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.raw);
        const ProfileQuery& entry = SourceProfile::tez().entry(c.slot);
        // Asserted before the row is cast to a Switch, because the row has that meaning only in an
        // entry of this kind.
        ASSERT_EQ(entry.kind, AnswerKind::Switch);
        EXPECT_EQ(switchOn(Switch(entry.value.row), trimAnswer(c.raw)), c.on);
    }
}

// The word is read as a decimal number whose bits select the indicators: 9 is 8 + 1, so bits 0 and
// 3 are set, and 2 is bit 1 alone. Text that is no number gives 0, which sets no bit.
TEST(AnswerDecoder, StatusWord) {
    EXPECT_EQ(statusWord("9"), 9);
    EXPECT_EQ(statusWord("2"), 2);
    EXPECT_EQ(statusWord("000000161"), 16); // first 8 characters only
    EXPECT_EQ(statusWord("x"), 0);
    EXPECT_EQ(statusWord(""), 0);
    // Bits 0 and 3 are O.L. and C.C. of the first column; bit 1 is column 3.
    EXPECT_STREQ(STATUS_INDICATORS[0].indicator, "olPhase1Indicator");
    EXPECT_STREQ(STATUS_INDICATORS[3].indicator, "ccPhase1Indicator");
    EXPECT_STREQ(STATUS_INDICATORS[1].indicator, "olPhase3Indicator");
}

// Only the first three commas separate parts; later ones stay in the revision. Parts the answer
// lacks come back empty.
TEST(AnswerDecoder, Identification) {
    struct Case {
        const char* answer;
        Identification expected;
    };
    // In the long-tail case the first three parts and their commas take 22 + 1 + 11 + 1 + 7 + 1 =
    // 43 characters, which leaves 6 of the 49 for the revision: "3.08-l".
    const Case cases[] = {
        {"Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08",
         {"Korvan Zedededuro GmbH", "TEZ-1500-PS", "123456", "3.08"}},
        {"M,TEZ,1,3.08,extra,more", {"M", "TEZ", "1", "3.08,extra,more"}},
        // The revision ends at the answer's 49th character.
        {"Korvan Zedededuro GmbH,TEZ-1500-PS,1234567,3.08-long-tail",
         {"Korvan Zedededuro GmbH", "TEZ-1500-PS", "1234567", "3.08-l"}},
        {"M,TEZ,1", {"M", "TEZ", "1", ""}},
        {"M,TEZ", {"M", "TEZ", "", ""}},
        {"garbage", {"garbage", "", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const Identification id = splitIdentification(c.answer);
        EXPECT_EQ(id.manufacturer, c.expected.manufacturer);
        EXPECT_EQ(id.model, c.expected.model);
        EXPECT_EQ(id.serial, c.expected.serial);
        EXPECT_EQ(id.revision, c.expected.revision);
    }
}

TEST(AnswerDecoder, OptionsAreCaseSensitiveAndSearchedInTheFirst80Characters) {
    const SourceOptions all = decodeOptions("3P,CR2,OT1");
    EXPECT_TRUE(all.threePhase && all.currentRange && all.output1);
    const SourceOptions lower = decodeOptions("3p,cr2,ot1");
    EXPECT_FALSE(lower.threePhase || lower.currentRange || lower.output1);
    // After 80 blanks "3P" starts just past the searched part; after 78 it fills the last two
    // places of it.
    EXPECT_FALSE(decodeOptions(QString(80, ' ') + "3P").threePhase);
    EXPECT_TRUE(decodeOptions(QString(78, ' ') + "3P").threePhase);
}

// A trailing unit is dropped, but anything else that is not a digit or point refuses the whole
// entry: "23V4" becomes neither 23 nor 234.
TEST(SetpointCommands, CheckedFieldsSendOnlyDigitsAndPoint) {
    struct Case {
        const char* typed;
        QString number; // empty: refused
    };
    const Case cases[] = {
        {"230", "230"},
        {"12.5", "12.5"},
        {"230.0V", "230.0"},
        {"12.50mA", "12.50"},
        {"230 V", "230"},
        {"100.0%", "100.0"},
        {" 50 ", "50"},
        {"120.0\xC2\xB0", "120.0"},
        {"12,5", ""},
        {"-5", ""},
        {"", ""},
        {"  ", ""},
        {"V", ""},
        {".", ""},
        {"1e3", ""},
        {"23V4", ""},
    };
    for (const Case& c : cases) {
        const CheckedValue v = checkedSetpointValue(QString::fromUtf8(c.typed));
        EXPECT_EQ(v.number, c.number) << c.typed;
        // A refusal must always carry an error text, and an accepted number never one.
        EXPECT_EQ(v.error.isEmpty(), !c.number.isEmpty()) << c.typed;
    }
    EXPECT_EQ(
        setpointCommand(SourceProfile::tez(), setpointCell(Setting::AcVoltage, ALL_PHASES), "230"),
        "SOUR:VOLTAC,230\n");
}

// What a late or misplaced line looks like in each slot's form.
TEST(AnswerDecoder, AnAnswerFitsItsSlotOnlyInItsForm) {
    // Finds a setpoint slot by its kind instead of fixing its number here; the search ends only
    // because the profile has such an entry.
    int setpoint = 0;
    while (SourceProfile::tez().entry(setpoint).kind != AnswerKind::Setpoint)
        ++setpoint;
    struct Case {
        int slot;
        const char* answer;
        bool fits;
    };
    // Numbers must stay finite: 1e999 is beyond a double, and 1e308 is within it but not once
    // multiplied by 1000 for the kilo prefix. "nan" is refused too, although common number parsers
    // accept it.
    const Case cases[] = {
        {1, "9", true},
        {1, "abc", false},
        {2, "1", true},
        {2, "0", true},
        {2, "Korvan Z", false},
        {4, "230.0V", true},
        {4, "1.250A", false},
        {4, "ERR", false},
        {4, "1e999V", false},
        {6, "1e308kW", false},
        {4, "", false},
        {4, "230.0 V", true},
        {5, "12.50mA", true},
        // Two answers run together, or something after the unit: no fit,
        // so never a number (and never 0).
        {5, "1.150A230.0V", false},
        {4, "230.0V230.0V", false},
        {4, "230.0Vx", false},
        {9, "1.000", true},
        {9, "1.0001.414", false},
        {9, "nan", false},
        {38, "120.0", true},
        {38, "120.0\u00b0", true},
        {39, "100.0%", true},
        // Any options answer, none included.
        {32, "", true},
        {32, "3P,OT1", true},
        {31, "Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08", true},
        {31, "230.0V", false},
        {setpoint, "Korvan Z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerFitsSlot(c.slot, c.answer), c.fits) << c.slot << " " << c.answer;
}

} // namespace
