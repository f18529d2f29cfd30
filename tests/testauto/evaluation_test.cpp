/*
 * Checks how the engine turns an answer line into a measured value, a result row, an error mark
 * and a jump target. Most tests put a query step into the grid, set the engine state as a tick
 * would leave it and evaluate a line directly; the later ones start a run and go through ticks and
 * answers. State and results grid live on between evaluations of one test, so later expectations
 * build on the rows and marks left by earlier ones.
 */
#include "enginefixture.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

class Evaluation : public ::testing::Test, public EngineFixture {
protected:
    // A query step at row 4 that is current, as after its tick.
    void queryStepIsCurrent(const QString& lower, const QString& upper) {
        // The list fills Value 1 to Value 3, then the lower limit, the upper limit and the
        // comment.
        setStep(4, "MEAS:VOLT?", {"0", "0", "0", lower, upper, "Output"});
        state.currentStep = 4;
        // Row 0 is not a result, so one evaluation leaves a grid of 2 rows. Evaluating again
        // without this call goes on to row 2.
        state.nextResultRow = 1;
    }
};

TEST_F(Evaluation, AnswerFormatsAndScaling) {
    const struct {
        const char* line;
        bool external;
        double value;
        const char* resultText;
    } cases[] = {
        {"230.1V\r\n", false, 230.1, "230.1"},
        {"12.50mA\r\n", false, 0.0125, "12.50"},
        // Longer than 10 characters: read by its number, not as a whole line
        // (which, line end included, would be no number and count as 0).
        {"+2.30123E+02\r\n", false, 230.123, "+2.30"},
        {"230.0000000V\r\n", false, 230.0, "230.0"},
        {"+2.30123E+02\r\n", true, 230.123, "+2.30123E+02"},
        {"+2.30123E+02\n", true, 230.123, "+2.30123E+02"},
        {"-5.5\r\n", true, -5.5, "-5.5"},
        {"garbage\r\n", false, 0.0, "garba"},
        {"", true, 0.0, ""},
    };
    for (const auto& testCase : cases) {
        queryStepIsCurrent("-1000", "1000");
        // Has to be set in each round, because the evaluation clears it.
        state.externalAnswer = testCase.external;
        evaluate(testCase.line);
        EXPECT_DOUBLE_EQ(state.measured, testCase.value) << testCase.line;
        // In the source's own format the text is the first five characters: "12.50mA" gives
        // "12.50" although the value is 0.0125. An external answer keeps its whole line without
        // the line end.
        EXPECT_EQ(state.resultText, testCase.resultText) << testCase.line;
        EXPECT_FALSE(state.externalAnswer) << "cleared after every evaluation";
    }
}

// The fault review's leak test: limits 0 to 0.01 A, and the source's 1.150 A
// glued to the next answer because its line end was lost. Read whole it was
// a passing 0; it is no reading at all.
TEST_F(Evaluation, ALineHoldingMoreThanOneAnswerIsNeverANumber) {
    for (const char* line :
         {"1.150A230.0V\r\n", "1.150A 230.0V\r\n", "0.000A,ERR\r\n", "0.005Ax\r\n"}) {
        SCOPED_TRACE(line);
        setStep(4, "MEAS:CURR?", {"0", "0", "0", "0", "0.01", "Leak"});
        state.currentStep = 4;
        state.nextResultRow = 1;
        evaluate(line);
        EXPECT_EQ(state.errorMark, "Error!");
        EXPECT_TRUE(view.resultFailed);
        EXPECT_TRUE(resultRow(1)[3].startsWith("not one answer: '"))
            << resultRow(1)[3].toStdString();
    }
    // The counter-check: one number with its unit inside the same limits still passes, and the
    // mark left by the loop is gone.
    queryStepIsCurrent("0", "0.01");
    evaluate("0.005A\r\n");
    EXPECT_EQ(state.errorMark, "");
}

TEST_F(Evaluation, ResultRowWithFormattedLimits) {
    queryStepIsCurrent("220", "240");
    evaluate("230.1V\r\n");
    EXPECT_DOUBLE_EQ(state.measured, 230.1);
    EXPECT_EQ(results.gridRowCount(), 2);
    // The step number is padded to two characters, and limits and value get three decimals.
    EXPECT_EQ(resultRow(1), QStringList({" 4", "Output", "220.000", "230.100", "240.000", ""}));
    EXPECT_EQ(view.result, "230.100");
    EXPECT_FALSE(view.resultFailed);
    EXPECT_EQ(state.jumpTarget, 0);
}

TEST_F(Evaluation, EmptyLimitsPassOnlyZero) {
    queryStepIsCurrent("", "");
    evaluate("0.000\r\n");
    EXPECT_EQ(state.errorMark, "");
    evaluate("0.001\r\n");
    EXPECT_EQ(state.errorMark, "Error!");
    EXPECT_TRUE(view.resultFailed);
    // The second evaluation went to row 2, and the blank limits are listed as the 0.000 they were
    // compared as.
    EXPECT_EQ(resultRow(2), QStringList({" 4", "Output", "0.000", "0.001", "0.000", "Error!"}));
}

TEST_F(Evaluation, FailedLimitJumpsThroughValueOneOrThree) {
    const struct {
        const char* answer;
        const char* value1;
        const char* value3;
        std::int32_t target;
    } cases[] = {
        {"210.0V", "12", "15", 12}, {"250.0V", "12", "15", 15}, {"210.0V", "NEXT", "15", 0},
        {"210.0V", "0", "15", 0},   {"210.0V", "abc", "15", 0}, {"250.0V", "12", "NEXT", 0},
        {"230.0V", "12", "15", 0},
    };
    // 210 V is below 220 and takes Value 1; 250 V is above 240 and takes Value 3. "NEXT", "0" and
    // text that is no number give no jump, and neither does the passing 230 V.
    for (const auto& testCase : cases) {
        queryStepIsCurrent("220", "240");
        setCell(4, COL_VALUE1, testCase.value1);
        setCell(4, COL_VALUE3, testCase.value3);
        // Without the reset, a target of 12 or 15 from the case before could stand where 0 is
        // expected.
        state.jumpTarget = 0;
        evaluate(QByteArray(testCase.answer) + "\r\n");
        EXPECT_EQ(state.jumpTarget, testCase.target) << testCase.answer << " " << testCase.value1;
    }
}

TEST_F(Evaluation, BothLimitsFailingLetTheUpperBranchWin) {
    // The limits are swapped, so 230 V is both below the lower 240 and above the upper 220. Value
    // 3's 15 replaces Value 1's 12.
    queryStepIsCurrent("240", "220");
    setCell(4, COL_VALUE1, "12");
    setCell(4, COL_VALUE3, "15");
    evaluate("230.0V\r\n");
    EXPECT_EQ(state.jumpTarget, 15);
}

TEST_F(Evaluation, ShowCellDecidesTheRow) {
    queryStepIsCurrent("220", "240");
    setCell(4, COL_SHOW, "2");
    evaluate("230.1V\r\n");
    // Show 2 lists the answer as received, with unit and line end.
    EXPECT_EQ(resultRow(1)[3], "230.1V\r\n");

    setCell(4, COL_SHOW, "0");
    setCell(4, COL_VALUE1, "9");
    evaluate("100.0V\r\n");
    EXPECT_EQ(results.gridRowCount(), 2) << "no row for Show 0";
    EXPECT_EQ(state.jumpTarget, 9) << "limits are still evaluated";
    EXPECT_EQ(view.result, "100.000");
}

TEST_F(Evaluation, AnswerBeforeAnyStepUsesTheTitleRow) {
    // With step 0 current, the number and comment come from the grid's titles. The limits there
    // count as 0, so 230.1 fails.
    state.currentStep = 0;
    evaluate("230.1V\r\n");
    EXPECT_EQ(resultRow(1), QStringList({"Nr.", "Comment", "0.000", "230.100", "0.000", "Error!"}));
}

TEST_F(Evaluation, FirstResultOfARunCutsAwayOldRows) {
    results.setGridRowCount(6);
    queryStepIsCurrent("220", "240");
    evaluate("230.1V\r\n");
    EXPECT_EQ(results.gridRowCount(), 2);

    // A report opened mid-run holds fewer rows than the run has made.
    state.nextResultRow = 9;
    // Row 9 lies beyond the 2 rows present, so the grid has to grow to 10 before the row can be
    // written.
    evaluate("231.0V\r\n");
    EXPECT_EQ(results.gridRowCount(), 10);
    EXPECT_EQ(resultRow(9)[3], "231.000");
}

TEST_F(Evaluation, StopAtErrorPausesAndContinueGoesOn) {
    view.stopOnError = true;
    setStep(1, "MEAS:VOLT?", {"0", "0", "0", "220", "240"});
    setStep(2, "VOLT 1");
    setStep(3, "VOLT 2");
    engine.start();
    engine.tick();
    answer("250.0V\r\n");
    EXPECT_FALSE(view.timer);
    EXPECT_TRUE(state.paused);
    EXPECT_EQ(view.result, "250.000");
    engine.continueRun();
    // The failed step is not repeated: the first tick after continuing runs step 2.
    engine.tick();
    EXPECT_EQ(state.currentStep, 2);
}

TEST_F(Evaluation, JumpRunsTheTargetRowAtTheNextAdvance) {
    setStep(1, "MEAS:VOLT?", {"12", "0", "0", "220", "240"});
    setStep(2, "VOLT 2");
    setStep(12, "VOLT 12");
    engine.start();
    engine.tick();
    answer("210.0V\r\n");
    // The answer only noted the target 12; this tick moves there, and step 2's "VOLT 2" is not
    // sent.
    engine.tick();
    EXPECT_EQ(state.currentStep, 12);
    EXPECT_EQ(link.source.back(), "VOLT 12\n");
}

TEST_F(Evaluation, CommandAfterAFailedAnswerCarriesTheMark) {
    // 250 V fails the upper limit, so Value 3 decides, and its 0 means no jump: step 2 follows.
    setStep(1, "MEAS:VOLT?", {"NEXT", "0", "0", "220", "240", "query"});
    setStep(2, "OUTP ON", {"0", "0", "0", "", "", "switch"});
    setStep(3, "VOLT 1", {"0", "0", "0", "", "", "next"});
    engine.start();
    engine.tick();
    answer("250.0V\r\n");
    engine.tick();
    EXPECT_EQ(resultRow(2), QStringList({" 2", "switch", "", "", "", "Error!"}));
    engine.tick();
    EXPECT_EQ(resultRow(3)[5], "") << "the mark is reset at the end of the tick";
}

// An answer that is no number never passes, whatever the limits; a line no
// query waited for marks the run failed and is listed.
TEST_F(Evaluation, UnreadableAnswersAndStrayLinesAreErrors) {
    for (const char* line : {"ERR\r\n", "\r\n", "nan\r\n"}) {
        SCOPED_TRACE(line);
        // The limits enclose 0, so an unreadable answer counted as 0 would pass. NaN compares
        // false with both limits and must be refused for itself.
        setStep(1, "MEAS:VOLT?", {"0", "0", "0", "-1", "1"});
        engine.start();
        engine.tick();
        answer(line);
        EXPECT_EQ(state.errorMark, "Error!");
        EXPECT_EQ(resultRow(1)[3],
                  QStringLiteral("not a number: '%1'").arg(QString::fromLatin1(line).trimmed()));
    }
    setStep(1, "MEAS:VOLT?", {"0", "0", "0", "220", "240"});
    engine.start();
    engine.tick();
    answer("230.0V\r\n");
    const std::int32_t failedBefore = engine.failedResults();
    // The same text has just passed as an answer; with no query waiting it counts as a failure.
    engine.strayArrived("230.0V\r\n");
    EXPECT_EQ(engine.failedResults(), failedBefore + 1);
    ASSERT_EQ(engine.strays().size(), 1);
    EXPECT_EQ(resultRow(2)[3], "late answer discarded: '230.0V'");
    EXPECT_EQ(resultRow(2)[5], "Error!");
}

} // namespace
