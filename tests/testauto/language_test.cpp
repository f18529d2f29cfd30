#include "enginefixture.h"

#include "testlanguage.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<QByteArray>;

class Language : public ::testing::Test, public TEngineFixture {
protected:
    // Runs a table from the start to its end.
    void RunAll() {
        Engine.Start();
        RunTicks();
    }
};

TEST(KeywordTable, WholeCellExactAndCaseSensitive) {
    ASSERT_NE(FindKeyword("GOTO"), nullptr);
    EXPECT_EQ(FindKeyword("GOTO")->Kind, TKeywordKind::Goto);
    EXPECT_EQ(FindKeyword("goto"), nullptr);
    EXPECT_EQ(FindKeyword("GOTO "), nullptr);
    EXPECT_EQ(FindKeyword("SEND")->Kind, TKeywordKind::End);
    EXPECT_EQ(FindKeyword("@SUBVAR10")->Var, 10);
    EXPECT_TRUE(FindKeyword("@MSGVAR01")->Internal);
    EXPECT_FALSE(FindKeyword("UACTIME")->Internal);
    EXPECT_EQ(FindKeyword("@SETVAR11"), nullptr);
    EXPECT_EQ(FindKeyword("@SETVAR1"), nullptr);
    EXPECT_EQ(FindKeyword("EXTVDC")->InstrumentLine, ":SENS:FUNC 'VOLT:DC'\n");
}

TEST(KeywordTable, InstrumentCells) {
    const struct {
        const char* Cell;
        std::int32_t Number;
        const char* Command;
    } Cases[] = {{"@COM02 READ?", 2, "READ?"},   {"@COM00 X", 1, "X"},
                 {"@COM99 X", 30, "X"},          {"@COMab X", 1, "X"},
                 {"@GPIB12 MEAS?", 12, "MEAS?"}, {"@GPIB00 X", 1, "X"},
                 {"@GPIB99 X", 30, "X"},         {"@GPIB12", 12, ""}};
    for (const auto& Case : Cases) {
        EXPECT_EQ(InstrumentNumber(Case.Cell), Case.Number) << Case.Cell;
        EXPECT_EQ(InstrumentCommand(Case.Cell), Case.Command) << Case.Cell;
    }
    EXPECT_FALSE(IsQuery(""));
    EXPECT_TRUE(IsQuery("MEAS?"));
}

TEST_F(Language, VariableArithmetic) {
    const struct {
        const char* Keyword;
        const char* Value;
        double Before;
        double After;
    } Cases[] = {{"@SUBVAR02", "5", 3, 0},     {"@SUBVAR02", "5", 8, 3},
                 {"@SETVAR02", "abc", 7, 0},   {"@SETVAR02", "2.5", 0, 2.5},
                 {"@ADDVAR02", "1.5", 1, 2.5}, {"@ADDVAR02", "x", 1, 1}};
    for (const auto& Case : Cases) {
        USER_VAR2 = Case.Before;
        SetStep(1, Case.Keyword, {Case.Value});
        RunAll();
        EXPECT_DOUBLE_EQ(USER_VAR2, Case.After) << Case.Keyword << " " << Case.Value;
    }
    EXPECT_TRUE(Link.Source.empty());
    EXPECT_EQ(Results.RowCount(), 1) << "variable keywords make no report row";
}

TEST_F(Language, SubstitutionIntoCommandLines) {
    SetStep(1, "@ADDVAR10", {"1.5"});
    SetStep(2, "@ADDVAR10", {"1.5"});
    SetStep(3, "VOLT @VAR10 V");
    SetStep(4, "@SETVAR03", {"230"});
    SetStep(5, "SOUR:VOLTAC,@VAR03");
    SetStep(6, "@SETVAR05", {"-7.25"});
    SetStep(7, "@VAR05");
    SetStep(8, "X@COM@VAR03");
    SetStep(9, "VOLT @VAR11");
    RunAll();
    EXPECT_EQ(Link.Source, Lines({"VOLT 3.0\n", "SOUR:VOLTAC,230.0\n", "-7.3\n", "X@COM@VAR03\n",
                                  "VOLT @VAR11\n"}));
}

TEST_F(Language, PromptAsksHoldsTheClockAndStoresTheAnswer) {
    SetStep(1, "@MSGVAR04", {"12.5", "0", "0", "", "", "Ambient temperature?"});
    SetStep(2, "@MSGVAR05", {"7"});
    SetStep(3, "@MSGVAR06", {"7"});
    View.Answers = {"21.5", "abc"};
    RunAll();
    EXPECT_EQ(View.Prompts.front(), "Ambient temperature?");
    EXPECT_EQ(View.TimerDuringPrompt, std::vector<bool>({false, false, false}));
    EXPECT_DOUBLE_EQ(USER_VAR4, 21.5);
    EXPECT_DOUBLE_EQ(USER_VAR5, 0) << "an answer that is no number";
    EXPECT_DOUBLE_EQ(USER_VAR6, 7) << "a closed prompt keeps the proposed value";
    EXPECT_TRUE(Engine.Ended()) << "the run went on after each prompt";
    EXPECT_TRUE(Link.Source.empty());
    EXPECT_EQ(Results.RowCount(), 1);
}

TEST_F(Language, ComStepsGoToTheInstrumentPortOnItsNumberOnly) {
    SetStep(1, "@COM02 READ?");
    SetStep(2, "@COM02 CONF:VOLT");
    Link.InstrumentOpen = true;
    Link.InstrumentPort = 2;
    Engine.Start();
    Engine.Tick();
    EXPECT_EQ(Link.Instrument, Lines({"READ?\n"}));
    EXPECT_TRUE(EXT_DEVICE) << "the answer is read in the external format";
    Answer("+2.30123E+02\r\n");
    EXPECT_DOUBLE_EQ(TEST_RESULT, 230.123);
    RunTicks();
    EXPECT_TRUE(Link.Source.empty());

    Link.Instrument.clear();
    Link.InstrumentPort = 3;
    RunAll();
    EXPECT_TRUE(Link.Instrument.empty());
    EXPECT_EQ(Results.RowCount(), 2) << "the command without '?' still makes its row";
    EXPECT_TRUE(SERIAL);
}

TEST_F(Language, MultimeterKeywordsSendOnBothPorts) {
    SetStep(1, "EXTVAC");
    SetStep(2, "EXTMEAS?");
    RunAll();
    EXPECT_TRUE(Link.InstrumentOpen);
    EXPECT_EQ(Link.Instrument, Lines({":SENS:FUNC 'VOLT:AC'\n", "READ?\n"}));
    EXPECT_EQ(Link.Source, Lines({"EXTVAC\n", "EXTMEAS?\n"}));
    EXPECT_FALSE(EXT_DEVICE);
}

TEST_F(Language, GpibStepOnAnotherAddressThenBack) {
    for (const bool Serial : {false, true}) {
        SCOPED_TRACE(Serial ? "serial channel" : "GPIB channel");
        ResetChannelGlobals();
        SERIAL = Serial;
        GPIB_ADDR = 5;
        IO_TYPE = 1;
        Link.Gpib.clear();
        Link.GpibAnswers = {"+2.30123E+02\n"};
        SetStep(1, "@GPIB12 MEAS?", {"0", "0", "0", "230", "231"});
        RunAll();
        EXPECT_EQ(Link.Gpib, std::vector<QString>({"new", "open 12 2", "write MEAS? busy=1", "read",
                                                   "new", "open 5 1"}));
        EXPECT_EQ(ResultRow(1)[3], "230.123");
        EXPECT_EQ(ResultRow(1)[5], "");
        EXPECT_EQ(GPIB_ADDR, 5);
        EXPECT_FALSE(GPIBCALLINPROGRESS);
        EXPECT_FALSE(EXT_DEVICE);
        EXPECT_EQ(SERIAL, Serial);
        EXPECT_TRUE(Link.Source.empty());
    }
}

TEST_F(Language, GpibChannelCommandsAndBusyBus) {
    SERIAL = false;
    GPIB_ADDR = 5;
    SetStep(1, "VOLT 5");
    SetStep(2, "MEAS:VOLT?");
    SetStep(3, "@GPIB00 X");
    SetStep(4, "@GPIB99 X");
    Link.GpibAnswers = {"230.1V"};
    RunAll();
    EXPECT_EQ(Link.Gpib,
              std::vector<QString>({"write VOLT 5 busy=1", "write MEAS:VOLT? busy=1", "read", "new",
                                    "open 1 2", "write X busy=1", "new", "open 5 0", "new",
                                    "open 30 2", "write X busy=1", "new", "open 5 0"}));
    EXPECT_EQ(ResultRow(2)[3], "230.100") << "the source's answer format";

    Link.Gpib.clear();
    GPIBCALLINPROGRESS = true;
    RunAll();
    EXPECT_TRUE(Link.Gpib.empty()) << "skipped while another GPIB call is in progress";
    EXPECT_EQ(N_RESULT, 1) << "and no report row";
}

TEST_F(Language, StopwatchStepsReportTheirTimes) {
    SetStep(1, "@STARTTIME");
    SetStep(2, "UACTIME", {"50"});
    SetStep(3, "@READTIME");
    SetStep(4, "@SYSTIME");
    Clock.Step = 1; // 1 ms per read
    RunAll();
    EXPECT_EQ(Link.Source, Lines({"UACTIME\n"}));
    ASSERT_EQ(Results.RowCount(), 4);
    EXPECT_EQ(ResultRow(1)[3], "51.000") << "waited until more than 50 ms had passed";
    EXPECT_EQ(ResultRow(2)[3], "0.052");
    EXPECT_EQ(ResultRow(3)[3], "12:34:56");
    EXPECT_EQ(View.Result, "12:34:56");
}

TEST_F(Language, StopwatchBeforeAnyStartCountsFromTheProgramStart) {
    SetStep(1, "@READTIME");
    SetStep(2, "UACTIME", {"10"});
    SetCell(1, COL_SHOW, "0");
    Clock.Now = 5000;
    RunAll();
    EXPECT_EQ(View.Result, "5002.000") << "the wait, in milliseconds";
    EXPECT_EQ(Results.RowCount(), 2) << "no row for Show 0";
    EXPECT_EQ(ResultRow(1)[3], "5002.000");
}

TEST_F(Language, EmptyCommandIsNoQuery) {
    SetStep(1, "");
    SetStep(2, "@COM03");
    Link.InstrumentOpen = true;
    RunAll();
    EXPECT_EQ(Link.Source, Lines({"\n"}));
    EXPECT_EQ(Link.Instrument, Lines({"\n"}));
    EXPECT_EQ(Results.RowCount(), 3);
}

} // namespace
