/*
 * Runs small step tables through the test engine and checks what each command keyword sends,
 * computes and reports. A test fills rows with setStep, starts the engine and ticks it, since the
 * steps are carried out in the ticks. Sent lines are then read from link (source, instrument and
 * gpib), values from state, report rows from results, and prompts and timer from view. The results
 * hold one row before the first step reports, so resultRow(1) is the first reported step. Time
 * comes from clock, which a test moves by hand or by a fixed amount per read. The first two tests
 * call the keyword and cell parsers directly.
 */
#include "enginefixture.h"

#include "testlanguage.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<QByteArray>;

// Tests that run a table twice clear the lists in link between the runs, so that the second check
// sees the second run alone.
class Language : public ::testing::Test, public EngineFixture {
protected:
    // Runs a table from the start to its end.
    void runAll() {
        engine.start();
        runTicks();
    }
};

TEST(KeywordTable, WholeCellExactAndCaseSensitive) {
    // An unknown cell gives nullptr, so this must be an ASSERT: the next line dereferences the
    // result.
    ASSERT_NE(findKeyword("GOTO"), nullptr);
    EXPECT_EQ(findKeyword("GOTO")->kind, KeywordKind::Goto);
    EXPECT_EQ(findKeyword("goto"), nullptr);
    // The cell is not trimmed before the lookup; one trailing blank makes it a different text,
    // which then counts as an ordinary command line.
    EXPECT_EQ(findKeyword("GOTO "), nullptr);
    EXPECT_EQ(findKeyword("SEND")->kind, KeywordKind::End);
    EXPECT_EQ(findKeyword("@SUBVAR10")->var, 10);
    EXPECT_TRUE(findKeyword("@MSGVAR01")->internal);
    // An internal keyword is handled inside the program. UACTIME is not one: after its wait the
    // line also goes to the source, as the stopwatch tests show.
    EXPECT_FALSE(findKeyword("UACTIME")->internal);
    // Variable numbers are two digits and end at 10, so 11 is unknown, and variable 1 has to be
    // written 01.
    EXPECT_EQ(findKeyword("@SETVAR11"), nullptr);
    EXPECT_EQ(findKeyword("@SETVAR1"), nullptr);
    // The line for the meter carries its own line end and differs from the keyword that the source
    // receives.
    EXPECT_EQ(findKeyword("EXTVDC")->instrumentLine, ":SENS:FUNC 'VOLT:DC'\n");
}

TEST(KeywordTable, InstrumentCells) {
    // The number is held within 1 to 30: 00 becomes 1 and 99 becomes 30. Digits that cannot be
    // read, as in "@COMab", also give 1. The command is what follows the blank, and a cell without
    // one has an empty command.
    const struct {
        const char* cell;
        std::int32_t number;
        const char* command;
    } cases[] = {{"@COM02 READ?", 2, "READ?"},   {"@COM00 X", 1, "X"},
                 {"@COM99 X", 30, "X"},          {"@COMab X", 1, "X"},
                 {"@GPIB12 MEAS?", 12, "MEAS?"}, {"@GPIB00 X", 1, "X"},
                 {"@GPIB99 X", 30, "X"},         {"@GPIB12", 12, ""}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(instrumentNumber(testCase.cell), testCase.number) << testCase.cell;
        EXPECT_EQ(instrumentCommand(testCase.cell), testCase.command) << testCase.cell;
    }
    EXPECT_FALSE(isQuery(""));
    EXPECT_TRUE(isQuery("MEAS?"));
}

TEST_F(Language, VariableArithmetic) {
    // Subtraction stops at zero: 3 - 5 gives 0, not -2, while 8 - 5 gives 3. Text that is no
    // number counts as 0, so setting "abc" clears the variable and adding "x" leaves it at 1.
    const struct {
        const char* keyword;
        const char* value;
        double before;
        double after;
    } cases[] = {{"@SUBVAR02", "5", 3, 0},     {"@SUBVAR02", "5", 8, 3},
                 {"@SETVAR02", "abc", 7, 0},   {"@SETVAR02", "2.5", 0, 2.5},
                 {"@ADDVAR02", "1.5", 1, 2.5}, {"@ADDVAR02", "x", 1, 1}};
    for (const auto& testCase : cases) {
        // Setting the variable before the run works because starting the engine keeps the user
        // variables; a reset at the start would turn 8 - 5 into 0.
        state.userVariable(2) = testCase.before;
        setStep(1, testCase.keyword, {testCase.value});
        runAll();
        EXPECT_DOUBLE_EQ(state.userVariable(2), testCase.after)
            << testCase.keyword << " " << testCase.value;
    }
    EXPECT_TRUE(link.source.empty());
    EXPECT_EQ(results.gridRowCount(), 1) << "variable keywords make no report row";
}

TEST_F(Language, SubstitutionIntoCommandLines) {
    setStep(1, "@ADDVAR10", {"1.5"});
    setStep(2, "@ADDVAR10", {"1.5"});
    // Variables are written with one decimal: 1.5 + 1.5 is sent as "3.0", 230 as "230.0", and
    // -7.25 rounds to "-7.3". A cell may also consist of the variable alone, as in step 7.
    setStep(3, "VOLT @VAR10 V");
    setStep(4, "@SETVAR03", {"230"});
    setStep(5, "SOUR:VOLTAC,@VAR03");
    setStep(6, "@SETVAR05", {"-7.25"});
    setStep(7, "@VAR05");
    // "@COM" inside the cell keeps the whole line from being substituted, so @VAR03 goes out as
    // written although it holds 230. In the next step @VAR11 is left alone because there is no
    // variable 11.
    setStep(8, "X@COM@VAR03");
    setStep(9, "VOLT @VAR11");
    runAll();
    EXPECT_EQ(link.source, Lines({"VOLT 3.0\n", "SOUR:VOLTAC,230.0\n", "-7.3\n", "X@COM@VAR03\n",
                                  "VOLT @VAR11\n"}));
}

TEST_F(Language, PromptAsksHoldsTheClockAndStoresTheAnswer) {
    setStep(1, "@MSGVAR04", {"12.5", "0", "0", "", "", "Ambient temperature?"});
    setStep(2, "@MSGVAR05", {"7"});
    setStep(3, "@MSGVAR06", {"7"});
    // Two answers for three prompts: the third finds none left and acts as a prompt closed without
    // an answer, which is why variable 6 ends at its Value 1, 7.
    view.answers = {"21.5", "abc"};
    runAll();
    EXPECT_EQ(view.prompts.front(), "Ambient temperature?");
    // The view notes at each prompt whether the run timer is on. It has to be off, or ticks could
    // carry out further steps while the question is still open.
    EXPECT_EQ(view.timerDuringPrompt, std::vector<bool>({false, false, false}));
    EXPECT_DOUBLE_EQ(state.userVariable(4), 21.5);
    EXPECT_DOUBLE_EQ(state.userVariable(5), 0) << "an answer that is no number";
    EXPECT_DOUBLE_EQ(state.userVariable(6), 7) << "a closed prompt keeps the proposed value";
    EXPECT_TRUE(engine.ended()) << "the run went on after each prompt";
    EXPECT_TRUE(link.source.empty());
    EXPECT_EQ(results.gridRowCount(), 1);
}

TEST_F(Language, ComStepsGoToTheInstrumentPortOnItsNumberOnly) {
    setStep(1, "@COM02 READ?");
    setStep(2, "@COM02 CONF:VOLT");
    link.instrumentOpen = true;
    // The number in the cell has to match the open port: 2 and 2 here, so the line is sent there.
    link.instrumentPort = 2;
    engine.start();
    engine.tick();
    EXPECT_EQ(link.instrument, Lines({"READ?\n"}));
    // The flag is set as the query goes out, before the answer arrives, because it decides how
    // that answer is parsed.
    EXPECT_TRUE(state.externalAnswer) << "the answer is read in the external format";
    answer("+2.30123E+02\r\n");
    EXPECT_DOUBLE_EQ(state.measured, 230.123);
    runTicks();
    EXPECT_TRUE(link.source.empty());

    link.instrument.clear();
    // With port 3 open, both "@COM02" lines are dropped. They must not fall back to the source or
    // the GPIB bus, where another device would receive them.
    link.instrumentPort = 3;
    runAll();
    EXPECT_TRUE(link.instrument.empty());
    EXPECT_EQ(results.gridRowCount(), 3) << "the command without '?' still makes its row";
    EXPECT_EQ(resultRow(1)[3], "no answer") << "the query went nowhere";
    EXPECT_TRUE(link.gpib.empty());
}

TEST_F(Language, MultimeterKeywordsSendOnBothPorts) {
    setStep(1, "EXTVAC");
    setStep(2, "EXTMEAS?");
    runAll();
    // The test does not open the instrument port itself; the keywords have opened it by the end of
    // the run. The meter gets its own command for each keyword, while the source gets the keyword
    // unchanged.
    EXPECT_TRUE(link.instrumentOpen);
    EXPECT_EQ(link.instrument, Lines({":SENS:FUNC 'VOLT:AC'\n", "READ?\n"}));
    EXPECT_EQ(link.source, Lines({"EXTVAC\n", "EXTMEAS?\n"}));
}

// The meter answers its keywords in its own format, as it answers "@COM" lines.
TEST_F(Language, MeterKeywordsReadTheMetersFormat) {
    for (const char* keyword : {"EXTMEAS?", "EXTMVAC?", "EXTMVDC?"}) {
        SCOPED_TRACE(keyword);
        setStep(1, keyword, {"0", "0", "0", "230", "231"});
        engine.start();
        engine.tick();
        // The exponent form and the line end have to be accepted here: 2.30998E+02 is 230.998,
        // which lies between the limits 230 and 231, so no error mark is set.
        answer("+2.30998E+02\r\n");
        EXPECT_DOUBLE_EQ(state.measured, 230.998);
        EXPECT_EQ(state.errorMark, "");
    }
}

TEST_F(Language, GpibStepOnAnotherAddressThenBack) {
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial channel" : "GPIB channel");
        // With readsBack off the source is on the serial channel. The GPIB step has to take the
        // same path either way, and leave the source's list empty.
        link.readsBack = !serial;
        link.homeAddress = 5;
        link.homeIoType = 1;
        link.gpib.clear();
        link.gpibAnswers = {"+2.30123E+02\n"};
        setStep(1, "@GPIB12 MEAS?", {"0", "0", "0", "230", "231"});
        runAll();
        // The step opens address 12, writes, reads, and then opens the home address 5 with its own
        // type 1 again, so that later source steps reach the right device. "busy=1" shows that the
        // link was marked busy during the write.
        EXPECT_EQ(link.gpib, std::vector<QString>({"new", "open 12 2", "write MEAS? busy=1", "read",
                                                   "new", "open 5 1"}));
        EXPECT_EQ(resultRow(1)[3], "230.123");
        // After the step the busy mark and the external format must both be off again; otherwise
        // later steps would be held up, or the source's answers read in the meter's format.
        EXPECT_EQ(resultRow(1)[5], "");
        EXPECT_FALSE(link.busy());
        EXPECT_FALSE(state.externalAnswer);
        EXPECT_TRUE(link.source.empty());
    }
}

TEST_F(Language, GpibChannelCommandsAndBusyBus) {
    link.readsBack = true;
    link.homeAddress = 5;
    setStep(1, "VOLT 5");
    setStep(2, "MEAS:VOLT?");
    setStep(3, "@GPIB00 X");
    setStep(4, "@GPIB99 X");
    link.gpibAnswers = {"230.1V"};
    runAll();
    // Source commands go out directly, without reopening. Each "@GPIB" step opens its address and
    // returns to 5, even when the next step leaves again at once. Address 00 is opened as 1 and 99
    // as 30.
    EXPECT_EQ(link.gpib,
              std::vector<QString>({"write VOLT 5 busy=1", "write MEAS:VOLT? busy=1", "read", "new",
                                    "open 1 2", "write X busy=1", "new", "open 5 0", "new",
                                    "open 30 2", "write X busy=1", "new", "open 5 0"}));
    EXPECT_EQ(resultRow(2)[3], "230.100") << "the source's answer format";

    link.gpib.clear();
    link.callInProgress = true;
    runAll();
    EXPECT_TRUE(link.gpib.empty()) << "skipped while another GPIB call is in progress";
    EXPECT_EQ(state.nextResultRow, 1) << "and no report row";
}

TEST_F(Language, GpibStepHoldsTheRunUntilItsCallsComeBack) {
    link.readsBack = true;
    link.homeAddress = 5;
    setStep(1, "MEAS:VOLT?", {"0", "0", "0", "200", "240"});
    setStep(2, "VOLT 5");
    // Calls now stay out until finishGpibSteps delivers them, which lets the test tick the engine
    // in between.
    link.holdGpib = true;
    link.gpibAnswers = {"230.1V"};
    engine.start();
    engine.tick();
    engine.tick();
    EXPECT_EQ(state.currentStep, 1) << "no step while the calls are out";
    EXPECT_EQ(results.gridRowCount(), 1);
    link.finishGpibSteps();
    EXPECT_EQ(resultRow(1)[3], "230.100");
    link.holdGpib = false;
    runTicks();
    EXPECT_EQ(link.gpib,
              std::vector<QString>({"write MEAS:VOLT? busy=1", "read", "write VOLT 5 busy=1"}));

    // Stopped while a query is out: it fails as unanswered, and its late
    // answer counts for nothing.
    link.holdGpib = true;
    link.gpibAnswers = {"230.1V"};
    engine.start();
    engine.tick();
    engine.stopRun("stopped");
    // Counted after the stop has written its rows, so a row added by the late answer would show up
    // as a difference.
    const std::int32_t rows = results.gridRowCount();
    EXPECT_EQ(resultRow(1)[3], "no answer");
    link.finishGpibSteps();
    EXPECT_EQ(results.gridRowCount(), rows);
    link.holdGpib = false;
    link.gpibAnswers = {"230.1V"};
    engine.start();
    runTicks();
    EXPECT_EQ(resultRow(1)[3], "230.100") << "the next run steps again";
}

TEST_F(Language, StopwatchStepsReportTheirTimes) {
    setStep(1, "@STARTTIME");
    setStep(2, "UACTIME", {"50"});
    setStep(3, "@READTIME");
    setStep(4, "@SYSTIME");
    // With 1 ms per read, UACTIME ends at the first elapsed time above 50, which is 51 ms.
    // @READTIME reads the clock once more, 52 ms, and reports seconds: 0.052. @STARTTIME makes no
    // row, hence four rows with the first one.
    clock.step = 1; // 1 ms per read
    runAll();
    EXPECT_EQ(link.source, Lines({"UACTIME\n"}));
    ASSERT_EQ(results.gridRowCount(), 4);
    EXPECT_EQ(resultRow(1)[3], "51.000") << "waited until more than 50 ms had passed";
    EXPECT_EQ(resultRow(2)[3], "0.052");
    EXPECT_EQ(resultRow(3)[3], "12:34:56");
    EXPECT_EQ(view.result, "12:34:56");
}

TEST_F(Language, UacTimeBeforeAnyStartIsAnErrorRow) {
    setStep(1, "@READTIME");
    setStep(2, "UACTIME", {"10"});
    // Hides the row of @READTIME, so that resultRow(1) belongs to the UACTIME step.
    setCell(1, COL_SHOW, "0");
    // With the clock at 5000, a missing start taken as time 0 would look like 5000 ms elapsed,
    // well past the 10 asked for, and the step would pass.
    clock.now = 5000;
    runAll();
    EXPECT_FALSE(engine.waiting());
    ASSERT_GE(results.gridRowCount(), 2);
    EXPECT_EQ(resultRow(1)[3], "UACTIME before any @STARTTIME");
    EXPECT_EQ(resultRow(1)[5], "Error!");
}

TEST_F(Language, UacTimeWaitsWhileTheTicksGoOn) {
    setStep(1, "@STARTTIME");
    setStep(2, "UACTIME", {"2000"});
    setStep(3, "C3");
    clock.step = 0; // the clock moves only when the test moves it
    engine.start();
    engine.tick();
    engine.tick();
    ASSERT_TRUE(engine.waiting());
    // The elapsed time must exceed 2000 ms, so the wake-up is asked for 2001 ms ahead; at exactly
    // 2000 the step would still be waiting.
    EXPECT_EQ(view.wakes, std::vector<std::int32_t>{2001}) << "woken just after the time";
    EXPECT_EQ(view.stepNr, " 2") << "the waiting step is shown";
    clock.now += 1500;
    engine.tick();
    EXPECT_TRUE(engine.waiting()) << "each tick only looks at the time";
    EXPECT_TRUE(link.source.empty());
    EXPECT_EQ(state.currentStep, 2);

    // A paused wait goes on with Continue once its time has come.
    engine.pause();
    // 1500 + 600 = 2100 ms since @STARTTIME. The time spent paused counts, because the wait
    // compares clock readings and not ticks.
    clock.now += 600;
    engine.continueRun();
    engine.tick();
    EXPECT_FALSE(engine.waiting());
    EXPECT_EQ(link.source, Lines({"UACTIME\n"}));
    EXPECT_EQ(resultRow(1)[3], "2100.000") << "the elapsed milliseconds, as before";
    engine.tick();
    EXPECT_EQ(link.source, Lines({"UACTIME\n", "C3\n"}));
    EXPECT_TRUE(view.errors.empty());

    // Stopped during the wait, the step sends nothing and the run stays ended.
    link.source.clear();
    clock.now = 0;
    engine.start();
    engine.tick();
    engine.tick();
    ASSERT_TRUE(engine.waiting());
    engine.stopRun("stopped by the operator");
    EXPECT_FALSE(engine.waiting());
    EXPECT_FALSE(view.timer);
    clock.now += 5000;
    runTicks();
    EXPECT_TRUE(link.source.empty());
    EXPECT_EQ(resultRow(1)[3], "stopped by the operator");
}

// The wait lasts Value 1 ms from "@STARTTIME", however short the step.
TEST_F(Language, UacTimeWaitsItsWholeValueWhateverItsStep) {
    // Each wait is Value 1 plus one millisecond. The step's own time neither shortens nor
    // lengthens it: a step of 100 ms still waits 1501 ms for a value of 1500.
    const struct {
        const char* time;
        const char* value;
        std::int64_t waitMs; // how long the wait lasts
        const char* result;
    } cases[] = {
        {"00.00.00.000", "250", 251, "251.000"},
        {"00.00.00.100", "1500", 1501, "1501.000"},
        {"00.00.00.000", "abc", 1, "1.000"}, // no number: 0 ms
    };
    clock.step = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        view.errors.clear();
        setStep(1, "@STARTTIME");
        setStep(2, "UACTIME", {c.value});
        setCell(2, COL_TIME, c.time);
        clock.now = 0;
        engine.start();
        engine.tick();
        engine.tick();
        clock.now += c.waitMs - 1;
        if (c.waitMs > 1) {
            // The clock stands one millisecond short of the end. Twenty ticks outlast the step
            // time of one tick, so a wait that counted ticks would end here.
            for (int i = 0; i < 20; ++i)
                engine.tick();
            EXPECT_TRUE(engine.waiting()) << "not before its time";
        }
        clock.now += 1;
        engine.tick();
        EXPECT_FALSE(engine.waiting());
        EXPECT_EQ(resultRow(1)[3], c.result);
        runTicks();
        EXPECT_TRUE(view.errors.empty());
    }
}

TEST_F(Language, EmptyCommandIsNoQuery) {
    // An empty command still goes out as a bare line end, to the source or, after "@COM03", to the
    // instrument. Neither step waits for an answer, and both make a row.
    setStep(1, "");
    setStep(2, "@COM03");
    link.instrumentOpen = true;
    runAll();
    EXPECT_EQ(link.source, Lines({"\n"}));
    EXPECT_EQ(link.instrument, Lines({"\n"}));
    EXPECT_EQ(results.gridRowCount(), 3);
}

} // namespace
