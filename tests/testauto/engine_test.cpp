#include "enginefixture.h"

#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::int32_t>;
using Lines = std::vector<QByteArray>;

class EngineRun : public ::testing::Test, public TEngineFixture {
protected:
    // Rows 1 .. Count send "C<row>"; the row after them is the default "END".
    void Commands(std::int32_t Count) {
        for (std::int32_t Row = 1; Row <= Count; ++Row)
            SetStep(Row, QStringLiteral("C%1").arg(Row));
    }
};

TEST_F(EngineRun, OneCommandPerTickUntilEnd) {
    Commands(3);
    Engine.Start();
    EXPECT_TRUE(View.Timer);
    EXPECT_EQ(RunTicks(), Rows({1, 2, 3, 4}));
    EXPECT_EQ(SourceLines(), Lines({"C1\n", "C2\n", "C3\n"}));
    EXPECT_FALSE(View.Timer);
    EXPECT_FALSE(DO_COMMAND);
    EXPECT_TRUE(Engine.Ended());
    EXPECT_EQ(View.StepNr, " 3");
    EXPECT_EQ(Results.RowCount(), 4) << "a command without '?' makes its report row";
}

TEST_F(EngineRun, DurationsInTicks) {
    const struct {
        const char* Time;
        std::int32_t Ticks;
    } Cases[] = {{"00.00.00.300", 3}, {"00.00.00.150", 2}, {"00.00.00.250", 2},
                 {"00.00.00.050", 1}, {"00.00.00.000", 1}, {"00.00.01.000", 10}};
    for (const auto& Case : Cases) {
        Link.Source.clear();
        Commands(2);
        SetCell(1, COL_TIME, Case.Time);
        Engine.Start();
        const Rows Ticks = RunTicks();
        EXPECT_EQ(std::count(Ticks.begin(), Ticks.end(), 1), Case.Ticks) << Case.Time;
        EXPECT_EQ(SourceLines(), Lines({"C1\n", "C2\n"})) << "sent once, in its first tick";
    }
}

TEST_F(EngineRun, InternalStepLastsOneTickWhateverItsTime) {
    SetStep(1, "@SETVAR01", {"5"});
    SetCell(1, COL_TIME, "00.00.01.000");
    SetStep(2, "C2");
    Engine.Start();
    EXPECT_EQ(RunTicks(), Rows({1, 2, 3}));
}

TEST_F(EngineRun, GotoLoopsAndStartRearmsIt) {
    Commands(5);
    SetStep(6, "GOTO", {"3", "0", "2"});
    SetStep(7, "C7");
    const Rows Expected{1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5, 7, 8};
    Engine.Start();
    EXPECT_EQ(RunTicks(), Expected);
    EXPECT_EQ(std::count(Link.Source.begin(), Link.Source.end(), "C3\n"), 3);
    EXPECT_EQ(Link.Source.size(), 12u) << "a GOTO sends nothing itself";
    Engine.Start();
    EXPECT_EQ(RunTicks(), Expected);
}

TEST_F(EngineRun, GotoOntoAGotoSendsItsText) {
    SetStep(1, "GOTO", {"3", "0", "1"});
    SetStep(3, "GOTO", {"5", "0", "1"});
    Engine.Start();
    Engine.Tick();
    EXPECT_EQ(N_COMMAND, 3);
    EXPECT_EQ(SourceLines(), Lines({"GOTO\n"}));
}

TEST_F(EngineRun, SingleStepsRunOneStepEachAndRearmLoops) {
    SetStep(1, "C1");
    SetStep(2, "GOTO", {"1", "0", "1"});
    SetCell(1, COL_TIME, "00.00.05.000");
    for (int Click = 0; Click < 4; ++Click) {
        Engine.SingleStep();
        EXPECT_TRUE(View.RepeatVisible);
        Engine.Tick();
        EXPECT_FALSE(View.Timer) << "the timer stops after one tick";
    }
    EXPECT_EQ(SourceLines(), Lines({"C1\n", "C1\n", "C1\n", "C1\n"}))
        << "durations are ignored and the GOTO jumps on every visit";
}

TEST_F(EngineRun, SingleStepFromTheBeginningAdvancesTheSerialNumber) {
    Commands(2);
    Results.SetRowCount(5);
    Engine.SingleStep();
    EXPECT_EQ(View.Fields.Serial, "0000000010");
    EXPECT_EQ(UNIT_SERIAL, "0000000009") << "the report keeps the number before the advance";
    EXPECT_EQ(N_RESULT, 1);
    Engine.Tick();
    EXPECT_EQ(Results.RowCount(), 2);
    Engine.SingleStep();
    EXPECT_EQ(View.Fields.Serial, "0000000010") << "only from the beginning";
    EXPECT_EQ(UNIT_SERIAL, "0000000010");
}

TEST_F(EngineRun, RepeatStepRunsTheSameStepOnceMore) {
    Commands(3);
    Engine.Start();
    Engine.Tick();
    Engine.Tick();
    Engine.Pause();
    Engine.RepeatStep();
    EXPECT_EQ(RunTicks(), Rows({2}));
    EXPECT_EQ(SourceLines(), Lines({"C1\n", "C2\n", "C2\n"}));
    EXPECT_FALSE(View.Timer);
    EXPECT_FALSE(DO_REPEAT_STEP);
}

TEST_F(EngineRun, PauseStepWithTenTicksPausesAfterEachContinue) {
    SetStep(1, "PAUSE");
    SetCell(1, COL_TIME, "00.00.01.000");
    SetStep(2, "C2");
    Engine.Start();
    int Continues = 0;
    Engine.Tick();
    while (N_COMMAND == 1 && Continues < 20) {
        EXPECT_FALSE(View.Timer);
        EXPECT_TRUE(DO_PAUSE);
        Engine.Continue();
        ++Continues;
        Engine.Tick();
    }
    EXPECT_EQ(Continues, 10) << "ten ticks at the PAUSE row, then the next step";
    EXPECT_EQ(SourceLines(), Lines({"PAUSE\n", "C2\n"}));
}

TEST_F(EngineRun, PauseStepWithoutDurationResumesWithTheNextStep) {
    SetStep(1, "PAUSE");
    SetStep(2, "C2");
    Engine.Start();
    EXPECT_EQ(RunTicks(), Rows({1}));
    EXPECT_TRUE(DO_PAUSE);
    Engine.Continue();
    EXPECT_EQ(RunTicks(), Rows({2, 3}));
    EXPECT_EQ(SourceLines(), Lines({"PAUSE\n", "C2\n"}));
}

TEST_F(EngineRun, PauseContinueAndContinueWithoutPause) {
    Commands(3);
    Engine.Start();
    Engine.Continue();
    EXPECT_TRUE(View.Timer);
    Engine.Tick();
    Engine.Pause();
    EXPECT_FALSE(View.Timer);
    Engine.Pause();
    Engine.Continue();
    EXPECT_TRUE(View.Timer) << "the second Pause found the timer off and kept DO_PAUSE";
    EXPECT_EQ(RunTicks(), Rows({2, 3, 4}));
    Engine.Continue();
    EXPECT_FALSE(View.Timer) << "Continue after the end does nothing";
}

TEST_F(EngineRun, StartWithoutStartAtStepOneResumes) {
    Commands(6);
    SetStep(8, "C8");
    SetStep(9, "END");
    SetStep(12, "C12");
    SetStep(13, "END");
    Engine.Start();
    RunTicks();
    EXPECT_EQ(N_COMMAND, 7);
    View.StartAt1 = false;
    Engine.Start();
    EXPECT_EQ(RunTicks(), Rows({8, 9}));

    Engine.SelectRow(12);
    Engine.Start();
    EXPECT_EQ(RunTicks(), Rows({12, 13}));
    Engine.SelectRow(0);
    EXPECT_EQ(N_SINGLE_COMMAND, 0);
    Engine.SelectRow(999);
    EXPECT_EQ(N_SINGLE_COMMAND, 199);
}

TEST_F(EngineRun, StartAbandonsACountdown) {
    Commands(2);
    SetCell(1, COL_TIME, "00.00.10.000");
    Engine.Start();
    Engine.Tick();
    EXPECT_TRUE(DO_COMMAND_DELAY);
    Engine.Start();
    Rows Expected(100, 1);
    Expected.insert(Expected.end(), {2, 3});
    EXPECT_EQ(RunTicks(), Expected) << "the new run counts the full ten seconds";
    EXPECT_EQ(SourceLines(), Lines({"C1\n", "C1\n", "C2\n"}));
}

TEST_F(EngineRun, ExtTimeShowsItsMessageAndEndsTheTickEarly) {
    SetStep(1, "EXTTIME");
    SetStep(2, "C2");
    Engine.Start();
    Engine.Tick();
    EXPECT_EQ(View.Errors, std::vector<QString>({"Konnte Messsystem MEXOR nicht öffnen"}));
    EXPECT_TRUE(View.Timer);
    EXPECT_TRUE(Link.Source.empty());
    EXPECT_EQ(RunTicks(), Rows({2, 3}));

    // Reached by Single Step, the following step runs too, then the timer stops.
    View.Errors.clear();
    Engine.SelectRow(1);
    Engine.SingleStep();
    EXPECT_EQ(RunTicks(), Rows({1, 2}));

    // Repeat Step on it ends its tick as every tick ends.
    View.Errors.clear();
    N_COMMAND = 1;
    Engine.RepeatStep();
    EXPECT_EQ(RunTicks(), Rows({1}));
    EXPECT_EQ(View.Errors.size(), 1u);
    EXPECT_FALSE(DO_REPEAT_STEP);
}

TEST_F(EngineRun, RowsOutsideTheTableEndTheTest) {
    for (std::int32_t Row = 1; Row <= 200; ++Row)
        SetStep(Row, "C");
    Engine.Start();
    const Rows Ticks = RunTicks(500);
    EXPECT_EQ(Ticks.size(), 201u);
    EXPECT_EQ(Ticks.back(), 201);
    EXPECT_TRUE(Engine.Ended());
    EXPECT_EQ(Link.Source.size(), 200u);

    const char* Targets[] = {"0", "-3", "201", "abc"};
    for (const char* Target : Targets) {
        FillTestDefaults(Steps);
        Link.Source.clear();
        SetStep(1, "C1");
        SetStep(2, "GOTO", {Target, "0", "1"});
        Engine.Start();
        EXPECT_EQ(RunTicks().size(), 2u) << Target;
        EXPECT_TRUE(Engine.Ended()) << Target;
        EXPECT_EQ(SourceLines(), Lines({"C1\n"})) << Target;
    }

    // A result jump past the table ends the test as well.
    FillTestDefaults(Steps);
    SetStep(1, "MEAS?", {"300", "0", "0", "1", "2"});
    SetStep(2, "C2");
    Engine.Start();
    Engine.Tick();
    Answer("0.5\r\n");
    Engine.Tick();
    EXPECT_TRUE(Engine.Ended());
}

TEST_F(EngineRun, AutoSaveAtTheEndNeedsAStepBeforeIt) {
    QTemporaryDir Dir;
    Engine.AutoSaveFolder = Dir.path() + "/";
    View.Save = true;
    Engine.Start();
    RunTicks();
    EXPECT_FALSE(QFile::exists(Dir.filePath("TEZ Power Source-0000000009.rpt")));

    Commands(4);
    View.Fields.Unit = "../TEZ";
    Engine.Start();
    RunTicks();
    EXPECT_TRUE(QFile::exists(Dir.filePath("TEZ-0000000009.rpt")))
        << "the name cannot leave the report folder";
    QFile File(Dir.filePath("TEZ-0000000009.rpt"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll().count("\r\n"), 7 + 4);

    Engine.AutoSaveFolder = "/nonexistent/folder/";
    Engine.Start();
    RunTicks();
    EXPECT_EQ(View.Errors.size(), 1u) << "a failed save is reported, the test has ended";
    EXPECT_TRUE(Engine.Ended());
}

TEST_F(EngineRun, AFailingSendPausesTheRun) {
    Commands(3);
    Engine.Start();
    Link.FailSource = true;
    EXPECT_THROW(Engine.Tick(), std::runtime_error);
    EXPECT_FALSE(View.Timer);
    EXPECT_TRUE(DO_PAUSE);
    Link.FailSource = false;
    Engine.Continue();
    EXPECT_EQ(RunTicks(), Rows({2, 3, 4}));
}

} // namespace
