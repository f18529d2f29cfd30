// Reading the source's answers: trimming, widths, switches, status bits,
// identification and options.
#include "answerdecoder.h"
#include "setpointcommands.h"

#include <gtest/gtest.h>

namespace {

const QString Degree = QString(QChar(0xB0));

TEST(AnswerDecoder, FieldTextsByKind) {
    struct Case {
        int Slot;
        const char* Raw;
        const char* Field;
        QString Shown;
    };
    const Case Cases[] = {
        {4, "230.0V\r\n", "Edit1", "230.0V"},
        {4, "123456789012\r\n", "Edit1", "12345678"},
        {11, "0.000W", "Edit4", "0.000W"},
        {27, " 1.5W ", "Edit53", "1.5W"},
        {34, "230.0V\r\n", "Edit14", "230.0V"},
        {37, "50.00Hz", "Edit17", "50.00Hz"},
        {38, "120\r\n", "Edit22", "120" + Degree},
        {60, "240.00\r\n", "Edit52", "240.0" + Degree},
        {39, "100.00", "Edit10", "100.0%"},
        {63, "5", "Edit13", "5%"},
        {55, "\r\n", "Edit47", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Slot);
        const TSlotReading R = SlotReading(C.Slot);
        ASSERT_NE(R.Field, nullptr);
        EXPECT_STREQ(R.Field, C.Field);
        EXPECT_EQ(FieldText(R.Kind, TrimAnswer(C.Raw)), C.Shown);
    }
}

TEST(AnswerDecoder, SlotsWithoutReading) {
    for (int Slot : {-1, 0, 28, 29, 30, 64, 100, 1000})
        EXPECT_EQ(SlotReading(Slot).Kind, TAnswerKind::None) << Slot;
}

TEST(AnswerDecoder, Switches) {
    struct Case {
        int Slot;
        const char* Raw;
        bool On;
    };
    const Case Cases[] = {
        {2, " 1 \r\n", true}, {2, "0", false},     {41, "1", true},   {3, "1", true},
        {3, "10", false},     {42, "1\r\n", true}, {43, "1", true},   {43, "", false},
        {33, "1", true},      {33, "1 x", false},  {2, "1 x", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Slot) + " " + C.Raw);
        EXPECT_EQ(ToggleOn(SlotReading(C.Slot).Kind, TrimAnswer(C.Raw)), C.On);
    }
}

TEST(AnswerDecoder, StatusWord) {
    EXPECT_EQ(StatusWord("9"), 9);
    EXPECT_EQ(StatusWord("2"), 2);
    EXPECT_EQ(StatusWord("000000161"), 16); // first 8 characters only
    EXPECT_EQ(StatusWord("x"), 0);
    EXPECT_EQ(StatusWord(""), 0);
    // Bits 0 and 3 are O.L. and C.C. of the first column; bit 1 is column 3.
    EXPECT_STREQ(STATUS_INDICATORS[0].Indicator, "BitBtn14");
    EXPECT_STREQ(STATUS_INDICATORS[3].Indicator, "BitBtn11");
    EXPECT_STREQ(STATUS_INDICATORS[1].Indicator, "BitBtn15");
}

TEST(AnswerDecoder, Identification) {
    struct Case {
        const char* Answer;
        TIdentification Expected;
    };
    const Case Cases[] = {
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
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Answer);
        const TIdentification Id = SplitIdentification(C.Answer);
        EXPECT_EQ(Id.Manufacturer, C.Expected.Manufacturer);
        EXPECT_EQ(Id.Model, C.Expected.Model);
        EXPECT_EQ(Id.Serial, C.Expected.Serial);
        EXPECT_EQ(Id.Revision, C.Expected.Revision);
    }
}

TEST(AnswerDecoder, OptionsAreCaseSensitiveAndSearchedInTheFirst80Characters) {
    const TOptions All = DecodeOptions("3P,CR2,OT1", "3P");
    EXPECT_TRUE(All.ThreePhase && All.CurrentRange && All.Output1);
    const TOptions Lower = DecodeOptions("3p,cr2,ot1", "3P");
    EXPECT_FALSE(Lower.ThreePhase || Lower.CurrentRange || Lower.Output1);
    EXPECT_FALSE(DecodeOptions(QString(80, ' ') + "3P", "3P").ThreePhase);
    EXPECT_TRUE(DecodeOptions(QString(78, ' ') + "3P", "3P").ThreePhase);
}

TEST(SetpointCommands, CheckedFieldsKeepOnlyDigitsAndPoint) {
    struct Case {
        const char* Typed;
        QString Kept;
    };
    const Case Cases[] = {{"230", "230"}, {"12.5", "12.5"}, {"12,5", ""},         {"-5", ""},
                          {"230 V", ""},  {"", ""},         {"120.0\xC2\xB0", ""}};
    for (const Case& C : Cases)
        EXPECT_EQ(CheckedSetpointText(QString::fromUtf8(C.Typed)), C.Kept) << C.Typed;
    EXPECT_EQ(SetpointCommand(SETPOINT_FIELDS[0], "230"), "SOUR:VOLTAC,230\n");
}

} // namespace
