/*
 * Runs a TestEngine by hand, tick by tick, on the tables, view, link and clock of EngineFixture. A
 * test writes steps into the table, starts the run, and lets runTicks() tick while the view's
 * timer flag is on. It then compares the rows the ticks ended on with the lines the fake link
 * recorded and the rows in the results grid. Answers and stops are put in between ticks, so their
 * order relative to the steps is exact. No real time passes: a step's duration is counted in ticks
 * of 100 ms.
 */
#include "enginefixture.h"

#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::int32_t>;
using Lines = std::vector<QByteArray>;

// GoogleTest builds a new object for each test, so tables, run state and link start fresh there.
// Loops inside one test share them and must reset what they reuse.
class EngineRun : public ::testing::Test, public EngineFixture {
protected:
    // Rows 1 .. Count send "C<row>"; the row after them is the default "END".
    void commands(std::int32_t count) {
        // Only rows 1 to count are written. Steps left further down by an earlier call stay in the
        // table.
        for (std::int32_t row = 1; row <= count; ++row)
            setStep(row, QStringLiteral("C%1").arg(row));
    }
};

// Three ticks send a command; the fourth lands on END in row 4, sends nothing and switches the
// timer off. The step number shown therefore stays at 3, and the grid holds the title row plus
// three.
TEST_F(EngineRun, OneCommandPerTickUntilEnd) {
    commands(3);
    engine.start();
    EXPECT_TRUE(view.timer);
    EXPECT_EQ(runTicks(), Rows({1, 2, 3, 4}));
    EXPECT_EQ(sourceLines(), Lines({"C1\n", "C2\n", "C3\n"}));
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(state.commandDue);
    EXPECT_TRUE(engine.ended());
    EXPECT_EQ(view.stepNr, " 3");
    EXPECT_EQ(results.gridRowCount(), 4) << "a command without '?' makes its report row";
}

// Halves go to the even tick and the minimum is one: 150 ms is 1.5 ticks and gives 2, 250 ms is
// 2.5 and also gives 2, while 50 ms is 0.5 and still takes 1.
TEST_F(EngineRun, DurationsInTicks) {
    const struct {
        const char* time;
        std::int32_t ticks;
    } cases[] = {{"00.00.00.300", 3}, {"00.00.00.150", 2}, {"00.00.00.250", 2},
                 {"00.00.00.050", 1}, {"00.00.00.000", 1}, {"00.00.01.000", 10}};
    for (const auto& testCase : cases) {
        link.source.clear();
        commands(2);
        setCell(1, COL_TIME, testCase.time);
        engine.start();
        // The list holds one row number per tick, so counting the ones gives the length of step 1.
        // With 300 ms it is 1, 1, 1, 2, 3.
        const Rows ticks = runTicks();
        EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 1), testCase.ticks) << testCase.time;
        EXPECT_EQ(sourceLines(), Lines({"C1\n", "C2\n"})) << "sent once, in its first tick";
    }
}

TEST_F(EngineRun, InternalStepLastsOneTickWhateverItsTime) {
    // One second would be ten ticks for a command that is sent, but setting a variable takes a
    // single one.
    setStep(1, "@SETVAR01", {"5"});
    setCell(1, COL_TIME, "00.00.01.000");
    setStep(2, "C2");
    engine.start();
    EXPECT_EQ(runTicks(), Rows({1, 2, 3}));
}

TEST_F(EngineRun, GotoLoopsAndStartRearmsIt) {
    commands(5);
    // Value 1 is the target and Value 3 the number of jumps. Rows 3 to 5 run once on the way down
    // and twice more by jumping; the third visit falls through to row 7. Row 6 is missing from the
    // list because the tick that meets the GOTO already ends on the row after it.
    setStep(6, "GOTO", {"3", "0", "2"});
    setStep(7, "C7");
    const Rows expected{1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5, 7, 8};
    engine.start();
    EXPECT_EQ(runTicks(), expected);
    EXPECT_EQ(std::count(link.source.begin(), link.source.end(), "C3\n"), 3);
    EXPECT_EQ(link.source.size(), 12u) << "a GOTO sends nothing itself";
    // The loop count is used up by now. The same list again shows that start() sets it back.
    engine.start();
    EXPECT_EQ(runTicks(), expected);
}

// The first tick sends C1 and the second reads the GOTO, so a bad number throws there and not at
// start(). The second count is one below the smallest 32-bit value; 2147483647 is the largest and
// still passes.
TEST_F(EngineRun, GotoNumbersBeyond32BitsStopTheRunWithTheirCell) {
    const struct {
        const char* target;
        const char* count;
        const char* cell; // named in the reason; "" when the loop runs as written
    } cases[] = {
        {"1", "99999999999", "Step 2, Value 3"},
        {"1", "-2147483649", "Step 2, Value 3"},
        {"99999999999999999999", "1", "Step 2, Value 1"},
        {"1", "2147483647", ""}, // a long loop, but a number the count holds
        {"1", "abc", ""},        // no number: never jumps, by the language's rule
    };
    for (const auto& testCase : cases) {
        fillTestDefaults(steps);
        link.source.clear();
        setStep(1, "C1");
        setStep(2, "GOTO", {testCase.target, "0", testCase.count});
        engine.start();
        engine.tick();
        if (*testCase.cell) {
            EXPECT_THROW(engine.tick(), std::range_error) << testCase.count;
            EXPECT_TRUE(engine.ended());
            EXPECT_TRUE(engine.stopReason().contains(testCase.cell))
                << engine.stopReason().toStdString();
            EXPECT_TRUE(engine.stopReason().contains("2147483647"));
        } else {
            EXPECT_NO_THROW(engine.tick()) << testCase.count;
        }
    }
}

// One advance follows one GOTO only. The row it lands on is run as an ordinary command even if it
// is a GOTO too, so its text goes to the source and row 5 is not reached.
TEST_F(EngineRun, GotoOntoAGotoSendsItsText) {
    setStep(1, "GOTO", {"3", "0", "1"});
    setStep(3, "GOTO", {"5", "0", "1"});
    engine.start();
    engine.tick();
    EXPECT_EQ(state.currentStep, 3);
    EXPECT_EQ(sourceLines(), Lines({"GOTO\n"}));
}

TEST_F(EngineRun, SingleStepsRunOneStepEachAndRearmLoops) {
    setStep(1, "C1");
    // In a normal run a count of 1 allows one jump, after which the run would go on to row 3. Here
    // clicks 2, 3 and 4 all jump back to row 1, so the count does not wear out between single
    // steps. The five seconds of row 1 would be 50 ticks.
    setStep(2, "GOTO", {"1", "0", "1"});
    setCell(1, COL_TIME, "00.00.05.000");
    for (int click = 0; click < 4; ++click) {
        engine.singleStep();
        EXPECT_TRUE(view.repeatVisible);
        engine.tick();
        EXPECT_FALSE(view.timer) << "the timer stops after one tick";
    }
    EXPECT_EQ(sourceLines(), Lines({"C1\n", "C1\n", "C1\n", "C1\n"}))
        << "durations are ignored and the GOTO jumps on every visit";
}

// The first click moves the serial field from 9 to 10 while the run state keeps 9. The second
// click leaves the field alone, and the state then takes over the 10.
TEST_F(EngineRun, SingleStepFromTheBeginningAdvancesTheSerialNumber) {
    commands(2);
    results.setGridRowCount(5);
    engine.singleStep();
    EXPECT_EQ(view.fields.serial, "0000000010");
    EXPECT_EQ(state.unitSerial, "0000000009") << "the report keeps the number before the advance";
    // The next result goes to row 1, right below the titles, so the five-row grid shrinks to two
    // when the tick writes it.
    EXPECT_EQ(state.nextResultRow, 1);
    engine.tick();
    EXPECT_EQ(results.gridRowCount(), 2);
    engine.singleStep();
    EXPECT_EQ(view.fields.serial, "0000000010") << "only from the beginning";
    EXPECT_EQ(state.unitSerial, "0000000010");
}

TEST_F(EngineRun, RepeatStepRunsTheSameStepOnceMore) {
    commands(3);
    engine.start();
    engine.tick();
    engine.tick();
    engine.pause();
    // Repeating switches the timer on for a single tick. Row 2 sends its command again, the run
    // does not move on to row 3, and the repeat flag is cleared.
    engine.repeatStep();
    EXPECT_EQ(runTicks(), Rows({2}));
    EXPECT_EQ(sourceLines(), Lines({"C1\n", "C2\n", "C2\n"}));
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(state.repeatingStep);
}

TEST_F(EngineRun, PauseStepWithTenTicksPausesAfterEachContinue) {
    setStep(1, "PAUSE");
    setCell(1, COL_TIME, "00.00.01.000");
    setStep(2, "C2");
    engine.start();
    int continues = 0;
    engine.tick();
    // The limit of 20 ends the loop if the engine should stay on row 1 for good; the expected
    // number is 10. The text PAUSE is sent in the first of those ticks only.
    while (state.currentStep == 1 && continues < 20) {
        EXPECT_FALSE(view.timer);
        EXPECT_TRUE(state.paused);
        engine.continueRun();
        ++continues;
        engine.tick();
    }
    EXPECT_EQ(continues, 10) << "ten ticks at the PAUSE row, then the next step";
    EXPECT_EQ(sourceLines(), Lines({"PAUSE\n", "C2\n"}));
}

TEST_F(EngineRun, PauseStepWithoutDurationResumesWithTheNextStep) {
    setStep(1, "PAUSE");
    setStep(2, "C2");
    engine.start();
    EXPECT_EQ(runTicks(), Rows({1}));
    EXPECT_TRUE(state.paused);
    engine.continueRun();
    EXPECT_EQ(runTicks(), Rows({2, 3}));
    EXPECT_EQ(sourceLines(), Lines({"PAUSE\n", "C2\n"}));
}

// Continue acts only on a paused run. A second Pause must not drop the paused state, or the
// Continue after it would have nothing to resume.
TEST_F(EngineRun, PauseContinueAndContinueWithoutPause) {
    commands(3);
    engine.start();
    engine.continueRun();
    EXPECT_TRUE(view.timer);
    engine.tick();
    engine.pause();
    EXPECT_FALSE(view.timer);
    engine.pause();
    engine.continueRun();
    EXPECT_TRUE(view.timer) << "the second Pause found the timer off and kept state.paused";
    EXPECT_EQ(runTicks(), Rows({2, 3, 4}));
    engine.continueRun();
    EXPECT_FALSE(view.timer) << "Continue after the end does nothing";
}

TEST_F(EngineRun, StartWithoutStartAtStepOneResumes) {
    commands(6);
    setStep(8, "C8");
    setStep(9, "END");
    setStep(12, "C12");
    setStep(13, "END");
    engine.start();
    runTicks();
    EXPECT_EQ(state.currentStep, 7);
    // With this off, start() goes on after the END in row 7 where the last run stopped, so rows 8
    // and 9 follow. A selected row is itself the first to run, as with row 12.
    view.startAt1 = false;
    engine.start();
    EXPECT_EQ(runTicks(), Rows({8, 9}));

    engine.selectRow(12);
    engine.start();
    EXPECT_EQ(runTicks(), Rows({12, 13}));
    engine.selectRow(0);
    EXPECT_EQ(state.resumeStep, 0);
    // Selections outside the table are clamped and not refused: 0 gives 0, and 999 gives 199.
    engine.selectRow(999);
    EXPECT_EQ(state.resumeStep, 199);
}

TEST_F(EngineRun, StartAbandonsACountdown) {
    commands(2);
    setCell(1, COL_TIME, "00.00.10.000");
    engine.start();
    engine.tick();
    EXPECT_TRUE(state.countingDown);
    engine.start();
    // Parentheses matter here: this makes 100 entries of 1, while braces would make the two
    // entries 100 and 1. One tick of the first run is already spent, so a countdown that outlived
    // start() would give 99.
    Rows expected(100, 1);
    expected.insert(expected.end(), {2, 3});
    EXPECT_EQ(runTicks(), expected) << "the new run counts the full ten seconds";
    EXPECT_EQ(sourceLines(), Lines({"C1\n", "C1\n", "C2\n"}));
}

TEST_F(EngineRun, ExtTimeShowsItsMessageAndEndsTheTickEarly) {
    setStep(1, "EXTTIME");
    setStep(2, "C2");
    engine.start();
    engine.tick();
    EXPECT_EQ(view.errors, std::vector<QString>({"Konnte Messsystem MEXOR nicht öffnen"}));
    EXPECT_TRUE(view.timer);
    EXPECT_TRUE(link.source.empty());
    EXPECT_EQ(runTicks(), Rows({2, 3}));

    // Reached by Single Step, the following step runs too, then the timer stops.
    view.errors.clear();
    // The early end of the EXTTIME tick leaves the timer on even in a single step. Row 2 then ends
    // its tick normally, which switches it off.
    engine.selectRow(1);
    engine.singleStep();
    EXPECT_EQ(runTicks(), Rows({1, 2}));

    // Repeat Step on it ends its tick as every tick ends.
    view.errors.clear();
    // The single step ended on row 2, so the current step is set back by hand to repeat row 1.
    state.currentStep = 1;
    engine.repeatStep();
    EXPECT_EQ(runTicks(), Rows({1}));
    EXPECT_EQ(view.errors.size(), 1u);
    EXPECT_FALSE(state.repeatingStep);
}

TEST_F(EngineRun, RowsOutsideTheTableEndTheTest) {
    for (std::int32_t row = 1; row <= 200; ++row)
        setStep(row, "C");
    engine.start();
    // With all 200 rows filled there is no END. The limit of 500 lies well above the 201 ticks
    // expected, so it is the table that stops the run and not the limit.
    const Rows ticks = runTicks(500);
    EXPECT_EQ(ticks.size(), 201u);
    EXPECT_EQ(ticks.back(), 201);
    EXPECT_TRUE(engine.ended());
    EXPECT_EQ(link.source.size(), 200u);

    const char* targets[] = {"0", "-3", "201", "abc"};
    for (const char* target : targets) {
        fillTestDefaults(steps);
        link.source.clear();
        setStep(1, "C1");
        setStep(2, "GOTO", {target, "0", "1"});
        engine.start();
        EXPECT_EQ(runTicks().size(), 2u) << target;
        EXPECT_TRUE(engine.ended()) << target;
        EXPECT_EQ(sourceLines(), Lines({"C1\n"})) << target;
    }

    // A result jump past the table ends the test as well.
    fillTestDefaults(steps);
    // The limits are 1 and 2, so the answer 0.5 is too low and selects the jump in Value 1. Row
    // 300 does not exist, and the next tick ends the test.
    setStep(1, "MEAS?", {"300", "0", "0", "1", "2"});
    setStep(2, "C2");
    engine.start();
    engine.tick();
    answer("0.5\r\n");
    engine.tick();
    EXPECT_TRUE(engine.ended());
}

TEST_F(EngineRun, AutoSaveAtTheEndNeedsAStepBeforeIt) {
    QTemporaryDir dir;
    engine.autoSaveFolder = dir.path() + "/";
    view.save = true;
    // The table still holds only defaults, so the run meets END in its first tick with no step
    // done and writes no file.
    engine.start();
    runTicks();
    EXPECT_FALSE(QFile::exists(dir.filePath("TEZ Power Source-0000000009.rpt")));

    commands(4);
    view.fields.unit = "../TEZ";
    engine.start();
    runTicks();
    EXPECT_TRUE(QFile::exists(dir.filePath("TEZ-0000000009.rpt")))
        << "the name cannot leave the report folder";
    QFile file(dir.filePath("TEZ-0000000009.rpt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line comes from each of the four command rows, the other seven from the rest of the
    // report.
    EXPECT_EQ(file.readAll().count("\r\n"), 7 + 4);

    engine.autoSaveFolder = "/nonexistent/folder/";
    engine.start();
    runTicks();
    EXPECT_EQ(view.errors.size(), 1u) << "a failed save is reported, the test has ended";
    EXPECT_TRUE(engine.ended());
}

TEST_F(EngineRun, AFailingSendStopsTheRunWithARowSayingWhere) {
    commands(3);
    // A Show cell of 0 normally keeps a step out of the report, but the row that says why a run
    // stopped must appear all the same.
    setCell(2, COL_SHOW, "0");
    engine.start();
    engine.tick();
    link.failSource = true;
    // The exception still reaches the caller. Before that the engine has switched the timer off,
    // ended the run and added the row, which is what the checks below rely on.
    EXPECT_THROW(engine.tick(), std::runtime_error);
    EXPECT_FALSE(view.timer);
    EXPECT_TRUE(engine.ended());
    EXPECT_EQ(engine.stoppedAtStep(), 2);
    EXPECT_EQ(engine.stopReason(), "Cannot write to port");
    EXPECT_EQ(results.gridRowCount(), 3);
    EXPECT_EQ(resultRow(2),
              QStringList({" 2", "Run stopped here", "", "Cannot write to port", "", "Error!"}))
        << "listed whatever the step's Show cell says";
    EXPECT_EQ(engine.failedResults(), 1);

    link.failSource = false;
    engine.continueRun();
    EXPECT_FALSE(view.timer) << "a stopped run does not go on";
    engine.stopRun("again");
    EXPECT_EQ(results.gridRowCount(), 3) << "an ended run is not stopped twice";
}

// A query is closed as failed when the next step begins. The 230.0V would have passed for step 1,
// but it comes during step 2, which asked for nothing, so it changes neither row.
TEST_F(EngineRun, QueryWithoutAnswerFailsAndALateAnswerIsIgnored) {
    setStep(1, "MEAS:VOLT?", {"0", "0", "0", "220", "240", "volt"});
    setStep(2, "VOLT 1", {"0", "0", "0", "", "", "set"});
    setStep(3, "MEAS:CURR?", {"0", "0", "0", "0", "2", "curr"});
    engine.start();
    engine.tick();
    engine.tick();
    answer("230.0V\r\n"); // step 1's answer, after step 2 began
    engine.tick();
    answer("1.000A\r\n");
    runTicks();
    EXPECT_EQ(results.gridRowCount(), 4);
    EXPECT_EQ(resultRow(1),
              QStringList({" 1", "volt", "220.000", "no answer", "240.000", "Error!"}));
    EXPECT_EQ(resultRow(2)[5], "") << "the late answer is not evaluated for step 2";
    EXPECT_EQ(resultRow(3), QStringList({" 3", "curr", "0.000", "1.000", "2.000", ""}));
    EXPECT_EQ(engine.failedResults(), 1);

    // Stopping while a query waits ends that step first.
    engine.start();
    engine.tick();
    engine.stopRun("time limit");
    EXPECT_EQ(resultRow(1)[3], "no answer");
    EXPECT_EQ(resultRow(2)[1], "Run stopped here");
}

// Step 1 fails on its value, as 250 is above 240, and step 2 because no answer comes. Neither gets
// a row, so the failure count and the list of hidden failures are the only trace.
TEST_F(EngineRun, HiddenFailuresCount) {
    setStep(1, "MEAS:VOLT?", {"0", "0", "0", "220", "240", "volt"});
    setCell(1, COL_SHOW, "0");
    setStep(2, "MEAS:CURR?", {"0", "0", "0", "0", "2", "curr"});
    setCell(2, COL_SHOW, "0");
    engine.start();
    engine.tick();
    answer("250.0V\r\n");
    runTicks();
    EXPECT_EQ(results.gridRowCount(), 1) << "the report keeps the Show rules";
    EXPECT_EQ(engine.failedResults(), 2);
    EXPECT_EQ(engine.hiddenFailures(), QStringList({"1 volt", "2 curr"}));
}

// Two engines in one process, their ticks and answers interleaved: neither
// sees the other's step, variables, evaluation or results.
TEST(TwoEngines, EachKeepsItsOwnPositionVariablesResultsAndVerdict) {
    EngineFixture a;
    a.setStep(1, "@SETVAR01", {"5"});
    a.setStep(2, "VOLT @VAR01");
    a.setStep(3, "MEAS:VOLT?", {"0", "0", "0", "220", "240", "voltage"});
    a.setStep(4, "VOLT 0");
    EngineFixture b;
    b.setStep(1, "@SETVAR01", {"9"});
    b.setStep(2, "CURR @VAR01");
    b.setStep(3, "MEAS:CURR?", {"0", "0", "0", "1", "2", "current"});

    a.engine.start();
    b.engine.start();
    for (int round = 0; round < 2; ++round) {
        a.engine.tick();
        b.engine.tick();
    }
    // A is now one tick ahead, waiting on its query while B is still at its command. State shared
    // between the engines would show up here.
    a.engine.tick();
    EXPECT_EQ(a.state.currentStep, 3);
    EXPECT_EQ(b.state.currentStep, 2);
    b.engine.tick();

    a.answer("230.0V\r\n");
    b.answer("5.000A\r\n");
    // B's failed answer leaves its mark; A's next command must not carry it.
    a.engine.tick();
    // Setting a variable makes no result row, so step 4 stands in row 3.
    EXPECT_EQ(a.resultRow(3), QStringList({" 4", "", "", "", "", ""}));
    a.runTicks();
    b.runTicks();

    // The variable was set as 5 and goes into the command as 5.0.
    EXPECT_EQ(a.link.source, Lines({"VOLT 5.0\n", "MEAS:VOLT?\n", "VOLT 0\n"}));
    EXPECT_EQ(b.link.source, Lines({"CURR 9.0\n", "MEAS:CURR?\n"}));
    EXPECT_DOUBLE_EQ(a.state.userVariable(1), 5.0);
    EXPECT_DOUBLE_EQ(b.state.userVariable(1), 9.0);
    EXPECT_EQ(a.resultRow(2), QStringList({" 3", "voltage", "220.000", "230.000", "240.000", ""}));
    EXPECT_EQ(b.resultRow(2), QStringList({" 3", "current", "1.000", "5.000", "2.000", "Error!"}));
    EXPECT_EQ(a.results.gridRowCount(), 4);
    EXPECT_EQ(b.results.gridRowCount(), 3);
    EXPECT_TRUE(a.engine.ended());
    EXPECT_TRUE(b.engine.ended());
    EXPECT_EQ(a.engine.failedResults(), 0);
    EXPECT_EQ(b.engine.failedResults(), 1);
}

} // namespace
