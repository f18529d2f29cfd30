#include "enginefixture.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

class Evaluation : public ::testing::Test, public TEngineFixture {
protected:
    // A query step at row 4 that is current, as after its tick.
    void QueryStepIsCurrent(const QString& Lower, const QString& Upper) {
        SetStep(4, "MEAS:VOLT?", {"0", "0", "0", Lower, Upper, "Output"});
        N_COMMAND = 4;
        N_RESULT = 1;
    }
};

TEST_F(Evaluation, AnswerFormatsAndScaling) {
    const struct {
        const char* Line;
        bool External;
        double Value;
        const char* ResultText;
    } Cases[] = {
        {"230.1V\r\n", false, 230.1, "230.1"},
        {"12.50mA\r\n", false, 0.0125, "12.50"},
        // Longer than 10 characters: the whole line, line end included, is no number.
        {"+2.30123E+02\r\n", false, 0.0, "+2.30"},
        {"+2.30123E+02\r\n", true, 230.123, "+2.30123E+02"},
        {"+2.30123E+02\n", true, 230.123, "+2.30123E+02"},
        {"-5.5\r\n", true, -5.5, "-5.5"},
        {"garbage\r\n", false, 0.0, "garba"},
        {"", true, 0.0, ""},
    };
    for (const auto& Case : Cases) {
        QueryStepIsCurrent("-1000", "1000");
        EXT_DEVICE = Case.External;
        Answer(Case.Line);
        EXPECT_DOUBLE_EQ(TEST_RESULT, Case.Value) << Case.Line;
        EXPECT_EQ(RESULT_STR, Case.ResultText) << Case.Line;
        EXPECT_FALSE(EXT_DEVICE) << "cleared after every evaluation";
    }
}

TEST_F(Evaluation, ResultRowWithFormattedLimits) {
    QueryStepIsCurrent("220", "240");
    Answer("230.1V\r\n");
    EXPECT_DOUBLE_EQ(TEST_RESULT, 230.1);
    EXPECT_EQ(Results.RowCount(), 2);
    EXPECT_EQ(ResultRow(1), QStringList({" 4", "Output", "220.000", "230.100", "240.000", ""}));
    EXPECT_EQ(View.Result, "230.100");
    EXPECT_FALSE(View.ResultFailed);
    EXPECT_EQ(LOWER_LIMIT_GOTO, 0);
}

TEST_F(Evaluation, EmptyLimitsPassOnlyZero) {
    QueryStepIsCurrent("", "");
    Answer("0.000\r\n");
    EXPECT_EQ(ERROR_STR, "");
    Answer("0.001\r\n");
    EXPECT_EQ(ERROR_STR, "Error!");
    EXPECT_TRUE(View.ResultFailed);
    EXPECT_EQ(ResultRow(2), QStringList({" 4", "Output", "0.000", "0.001", "0.000", "Error!"}));
}

TEST_F(Evaluation, FailedLimitJumpsThroughValueOneOrThree) {
    const struct {
        const char* Answer;
        const char* Value1;
        const char* Value3;
        std::int32_t Target;
    } Cases[] = {
        {"210.0V", "12", "15", 12}, {"250.0V", "12", "15", 15}, {"210.0V", "NEXT", "15", 0},
        {"210.0V", "0", "15", 0},   {"210.0V", "abc", "15", 0}, {"250.0V", "12", "NEXT", 0},
        {"230.0V", "12", "15", 0},
    };
    for (const auto& Case : Cases) {
        QueryStepIsCurrent("220", "240");
        SetCell(4, COL_VALUE1, Case.Value1);
        SetCell(4, COL_VALUE3, Case.Value3);
        LOWER_LIMIT_GOTO = 0;
        Answer(QByteArray(Case.Answer) + "\r\n");
        EXPECT_EQ(LOWER_LIMIT_GOTO, Case.Target) << Case.Answer << " " << Case.Value1;
    }
}

TEST_F(Evaluation, BothLimitsFailingLetTheUpperBranchWin) {
    QueryStepIsCurrent("240", "220");
    SetCell(4, COL_VALUE1, "12");
    SetCell(4, COL_VALUE3, "15");
    Answer("230.0V\r\n");
    EXPECT_EQ(LOWER_LIMIT_GOTO, 15);
}

TEST_F(Evaluation, ShowCellDecidesTheRow) {
    QueryStepIsCurrent("220", "240");
    SetCell(4, COL_SHOW, "2");
    Answer("230.1V\r\n");
    EXPECT_EQ(ResultRow(1)[3], "230.1V\r\n");

    SetCell(4, COL_SHOW, "0");
    SetCell(4, COL_VALUE1, "9");
    Answer("100.0V\r\n");
    EXPECT_EQ(Results.RowCount(), 2) << "no row for Show 0";
    EXPECT_EQ(LOWER_LIMIT_GOTO, 9) << "limits are still evaluated";
    EXPECT_EQ(View.Result, "100.000");
}

TEST_F(Evaluation, AnswerBeforeAnyStepUsesTheTitleRow) {
    N_COMMAND = 0;
    Answer("230.1V\r\n");
    EXPECT_EQ(ResultRow(1), QStringList({"Nr.", "Comment", "0.000", "230.100", "0.000", "Error!"}));
}

TEST_F(Evaluation, FirstResultOfARunCutsAwayOldRows) {
    Results.SetRowCount(6);
    QueryStepIsCurrent("220", "240");
    Answer("230.1V\r\n");
    EXPECT_EQ(Results.RowCount(), 2);

    // A report opened mid-run holds fewer rows than the run has made.
    N_RESULT = 9;
    Answer("231.0V\r\n");
    EXPECT_EQ(Results.RowCount(), 10);
    EXPECT_EQ(ResultRow(9)[3], "231.000");
}

TEST_F(Evaluation, StopAtErrorPausesAndContinueGoesOn) {
    View.StopOnError = true;
    SetStep(1, "MEAS:VOLT?", {"0", "0", "0", "220", "240"});
    SetStep(2, "VOLT 1");
    SetStep(3, "VOLT 2");
    Engine.Start();
    Engine.Tick();
    Answer("250.0V\r\n");
    EXPECT_FALSE(View.Timer);
    EXPECT_TRUE(DO_PAUSE);
    EXPECT_EQ(View.Result, "250.000");
    Engine.Continue();
    Engine.Tick();
    EXPECT_EQ(N_COMMAND, 2);
}

TEST_F(Evaluation, JumpRunsTheTargetRowAtTheNextAdvance) {
    SetStep(1, "MEAS:VOLT?", {"12", "0", "0", "220", "240"});
    SetStep(2, "VOLT 2");
    SetStep(12, "VOLT 12");
    Engine.Start();
    Engine.Tick();
    Answer("210.0V\r\n");
    Engine.Tick();
    EXPECT_EQ(N_COMMAND, 12);
    EXPECT_EQ(Link.Source.back(), "VOLT 12\n");
}

TEST_F(Evaluation, CommandAfterAFailedAnswerCarriesTheMark) {
    SetStep(1, "MEAS:VOLT?", {"NEXT", "0", "0", "220", "240", "query"});
    SetStep(2, "OUTP ON", {"0", "0", "0", "", "", "switch"});
    SetStep(3, "VOLT 1", {"0", "0", "0", "", "", "next"});
    Engine.Start();
    Engine.Tick();
    Answer("250.0V\r\n");
    Engine.Tick();
    EXPECT_EQ(ResultRow(2), QStringList({" 2", "switch", "", "", "", "Error!"}));
    Engine.Tick();
    EXPECT_EQ(ResultRow(3)[5], "") << "the mark is reset at the end of the tick";
}

} // namespace
