// Test steps keep their time: a run in the test window and a run as the
// runner without a window makes it (TestRunJob), on a controller over the
// fake link, with every time on the session's manual clock. The source
// answers each query late, or twice, as the test says; the times at which
// the lines go are the steps' times.
#include "controlled.h"
#include "fakelink.h"
#include "fakesource.h"
#include "guard.h"
#include "manualclock.h"
#include "resultgrid.h"
#include "runclock.h"
#include "session.h"
#include "stringgrid.h"
#include "testfile.h"
#include "testrunjob.h"
#include "testwindow.h"
#include "variableprompt.h"

#include "qtprint.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// A step as the test file holds it, from the time on; the row number is
// its place in the list.
struct Step {
    QString time;
    QString command;
    QString lower;
    QString upper;
    QString comment;
    QString value1;
};

// A command step whose row is not listed.
Step command(const QString& time, const QString& line) {
    return {time, line, {}, {}, {}, {}};
}

// A line on the wire and when it went, from the start of the run.
struct Timed {
    QByteArray line;
    std::int64_t atMs;
    bool operator==(const Timed& other) const { return line == other.line && atMs == other.atMs; }
};

void PrintTo(const Timed& timed, std::ostream* os) {
    *os << timed.line.trimmed().constData() << " at " << timed.atMs;
}

enum class Driver { Window, Runner };

std::string driverName(const ::testing::TestParamInfo<Driver>& info) {
    return info.param == Driver::Window ? "Window" : "Runner";
}

class StepTime : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        setTezErrorReporter([this](const QString& message) { messages << message; });
        controller().setTimersEnabled(false);
        fakes.source->responder = source;
        ASSERT_EQ(controller().connectSource(), SourceController::Opening::Opened);
        for (int tick = 0; tick < 100 && controller().model().identity().model != "TEZ-1500-PS";
             ++tick) {
            clock.advanceMs(60);
            controller().tick();
            fakes.source->respond();
        }
        ASSERT_TRUE(controller().connected());
        // From here the test plays the source.
        fakes.source->responder = nullptr;
    }
    void TearDown() override {
        job.reset();
        if (window) {
            window->askToSaveChanges = [](const QString&) { return int(QMessageBox::Discard); };
            window->close();
        }
        window.reset();
        setTezErrorReporter(nullptr);
    }

    SourceController& controller() { return controlled.controller; }
    FakeLink& link() const { return *fakes.source; }

    // Starts Steps (END follows) in the window or as a run without one.
    void start(const std::vector<Step>& steps) {
        runStartMs = clock.monotonicMs();
        firstLine = static_cast<std::size_t>(link().sent.size());
        answered = link().queriesAsked;
        if (GetParam() == Driver::Window) {
            window = std::make_unique<TestWindow>(controller());
            window->resetForm();
            StringGrid& grid = *window->stepGrid;
            for (std::size_t index = 0; index < steps.size(); ++index) {
                const auto row = static_cast<std::int32_t>(index + 1);
                const Step& step = steps[index];
                grid.setCells(COL_TIME, row, step.time);
                grid.setCells(COL_COMMAND, row, step.command);
                grid.setCells(COL_VALUE1, row, step.value1);
                grid.setCells(COL_LOWER, row, step.lower);
                grid.setCells(COL_UPPER, row, step.upper);
                grid.setCells(COL_COMMENT, row, step.comment);
                grid.setCells(COL_SHOW, row, step.comment.isEmpty() ? "0" : "1");
            }
            grid.setCells(COL_COMMAND, static_cast<std::int32_t>(steps.size() + 1), "END");
            window->startClicked();
            return;
        }
        QByteArray bytes = "Test-File:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;42\r\n\r\n";
        int row = 1;
        for (const Step& step : steps)
            bytes += QStringLiteral("%1;%2;%3;%4;0;0;%5;%6;%7;%8\r\n")
                         .arg(row++, 2)
                         .arg(step.time, step.command, step.value1, step.lower, step.upper,
                              step.comment, step.comment.isEmpty() ? "0" : "1")
                         .toLatin1();
        bytes += QStringLiteral("%1;00.00.00.000;END;0;0;0;;;;1\r\n").arg(row, 2).toLatin1();
        const QString file = dir.filePath("steps.tst");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        job = std::make_unique<TestRunJob>(controller());
        const QString why = job->start(file, QStringLiteral("test"));
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    RunClock& runClock() { return window ? *window->runTimer : job->runClock(); }
    // Running, paused included.
    bool running() const { return window ? !window->engine().ended() : job->running(); }

    // The source's answer to each query asked since, AnswerMs later (twice
    // when the source doubles it).
    void answerNewQueries() {
        while (answered < link().queriesAsked) {
            ++answered;
            const QByteArray query = link().sent[static_cast<qsizetype>(lineOfQuery(answered))];
            const QByteArray line = source(query).value_or(QByteArray()) + "\r\n";
            for (int copy = 0; copy < (twice ? 2 : 1); ++copy)
                onTheirWay.emplace(clock.monotonicMs() + answerMs, Answer{answered, line});
        }
    }
    // Where the query numbered Number is in the link's Sent.
    std::size_t lineOfQuery(std::uint64_t number) const {
        std::uint64_t seen = 0;
        for (std::size_t index = 0; index < static_cast<std::size_t>(link().sent.size()); ++index) {
            if (link().sent[static_cast<qsizetype>(index)].trimmed().endsWith('?') &&
                ++seen == number)
                return index;
        }
        return 0;
    }
    // An answer whose time has come: the waiting query's when it is still
    // the one it answers, else a line nobody waits for, as the link hands a
    // late one out.
    void deliverDue() {
        while (!onTheirWay.empty() && onTheirWay.begin()->first <= clock.monotonicMs()) {
            const Answer answer = onTheirWay.begin()->second;
            onTheirWay.erase(onTheirWay.begin());
            const std::uint64_t oldest = link().queriesAsked - link().waiting() + 1;
            if (link().waiting() > 0 && oldest == answer.query)
                link().answer(answer.line);
            else
                link().arrive(answer.line);
        }
    }

    // Moves the clock on, from one thing due to the next (the run clock's
    // tick, an answer on its way, a query's time-out), until the run has
    // ended or LimitMs have passed. WhileStopped, when set, acts while the
    // run clock stands (the operator at a pause).
    void runToTheEnd(std::int64_t limitMs = 30000) {
        const std::int64_t end = clock.monotonicMs() + limitMs;
        while (running() && clock.monotonicMs() < end) {
            answerNewQueries();
            if (!runClock().isActive() && whileStopped) {
                whileStopped();
                continue;
            }
            std::int64_t next = end;
            if (runClock().isActive())
                next = std::min(next, runClock().dueMs());
            if (link().dueMs() >= 0)
                next = std::min(next, link().dueMs());
            if (!onTheirWay.empty())
                next = std::min(next, onTheirWay.begin()->first);
            clock.advanceMs(std::max<std::int64_t>(next - clock.monotonicMs(), 0));
            deliverDue();
            if (link().dueMs() >= 0 && link().dueMs() <= clock.monotonicMs())
                link().timeOut();
            runClock().tickIfDue();
        }
        runEndMs = clock.monotonicMs() - runStartMs;
    }

    // The run's lines to the source, with their times from its start.
    std::vector<Timed> linesSent() const {
        std::vector<Timed> lines;
        for (std::size_t index = firstLine; index < static_cast<std::size_t>(link().sent.size());
             ++index)
            lines.push_back({link().sent[static_cast<qsizetype>(index)].trimmed(),
                             link().sentMs[index] - runStartMs});
        return lines;
    }
    // The result rows as "number | comment | result | mark"; a stray's
    // comment without its time, which is the wall clock's.
    std::vector<std::string> resultRows() const {
        std::vector<QStringList> rows;
        if (window) {
            const ResultGrid& grid = *window->resultGrid;
            for (std::int32_t row = 1; row < grid.gridRowCount(); ++row) {
                QStringList cells;
                for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
                    cells << grid.cells(col, row);
                rows.push_back(cells);
            }
        } else {
            QFile report(job->reportFile());
            const QList<QByteArray> lines =
                report.open(QIODevice::ReadOnly) ? report.readAll().split('\n') : QByteArrayList();
            // The header's six lines, then the titles.
            for (qsizetype index = 7; index < lines.size(); ++index)
                if (!lines[index].trimmed().isEmpty())
                    rows.push_back(QString::fromUtf8(lines[index].trimmed()).split(';'));
        }
        std::vector<std::string> texts;
        for (const QStringList& cells : rows) {
            QString comment = cells.value(1).trimmed();
            if (comment.startsWith("stray line at "))
                comment = "stray line at";
            texts.push_back(QStringList{cells.value(0).trimmed(), comment, cells.value(3).trimmed(),
                                        cells.value(5).trimmed()}
                                .join(" | ")
                                .toStdString());
        }
        return texts;
    }
    bool failed() const {
        return window ? window->engine().failedResults() > 0
                      : job->state() == TestRunJob::State::Failed;
    }

    struct Answer {
        std::uint64_t query;
        QByteArray line;
    };

    QTemporaryDir dir;
    ManualClock clock;
    FakeLinks fakes{nullptr, nullptr, &clock};
    Session session{clock, fakes.factory()};
    Controlled controlled{session};
    FakeSource source;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<TestRunJob> job;
    QStringList messages;
    // How late the source answers, and whether it answers twice.
    std::int64_t answerMs = 0;
    bool twice = false;
    std::multimap<std::int64_t, Answer> onTheirWay;
    std::uint64_t answered = 0;
    std::function<void()> whileStopped;
    std::int64_t runStartMs = 0;
    std::int64_t runEndMs = 0;
    std::size_t firstLine = 0;
};

// After a wait of any kind the steps keep their time: the step after it
// goes one tick after the wait ends, and a 500 ms step lasts 500 ms before
// the query it is there to settle for. The runner once sent both in the
// same millisecond after "UACTIME"; the window ticked on its old phase.
TEST_P(StepTime, AfterAWaitTheStepsKeepTheirTime) {
    const bool inWindow = GetParam() == Driver::Window;
    const Step settle = command("00.00.00.500", "SOUR:VOLTAC,100");
    const Step measure{"00.00.00.000", "MEAS:VOLT?", "0", "300", "volt", {}};
    const struct {
        const char* name;
        std::vector<Step> steps;
        // How long the operator takes at a pause or a prompt (the window).
        std::int64_t operatorMs;
        std::vector<Timed> window;
        std::vector<Timed> runner;
    } cases[] = {
        // The stopwatch starts at the first tick (100 ms); the wait ends
        // the moment its second has passed.
        {"UACTIME",
         {command("00.00.00.000", "@STARTTIME"),
          {"00.00.00.000", "UACTIME", {}, {}, {}, "1000"},
          settle,
          measure},
         0,
         {{"UACTIME", 1101}, {"SOUR:VOLTAC,100", 1201}, {"MEAS:VOLT?", 1701}},
         {{"UACTIME", 1101}, {"SOUR:VOLTAC,100", 1201}, {"MEAS:VOLT?", 1701}}},
        // The window waits for Continue; the runner goes straight on.
        {"PAUSE",
         {command("00.00.00.000", "SOUR:VOLTAC,1"), command("00.00.00.000", "PAUSE"), settle,
          measure},
         3000,
         {{"SOUR:VOLTAC,1", 100}, {"PAUSE", 200}, {"SOUR:VOLTAC,100", 3300}, {"MEAS:VOLT?", 3800}},
         {{"SOUR:VOLTAC,1", 100}, {"PAUSE", 200}, {"SOUR:VOLTAC,100", 300}, {"MEAS:VOLT?", 800}}},
        // The prompt holds the window's clock while it is open; the runner
        // takes the proposed value.
        {"a prompt",
         {command("00.00.00.000", "SOUR:VOLTAC,1"),
          {"00.00.00.000", "@MSGVAR01", {}, {}, {}, "20"},
          settle,
          measure},
         5000,
         {{"SOUR:VOLTAC,1", 100}, {"SOUR:VOLTAC,100", 5300}, {"MEAS:VOLT?", 5800}},
         {{"SOUR:VOLTAC,1", 100}, {"SOUR:VOLTAC,100", 300}, {"MEAS:VOLT?", 800}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.steps);
        // At a pause the operator presses Continue a while later.
        whileStopped = [&] {
            clock.advanceMs(c.operatorMs);
            window->continueClicked();
        };
        // At a prompt the operator answers a while later; the run clock
        // stands meanwhile. The prompt's own event loop runs this.
        QTimer operatorAtPrompt;
        QObject::connect(&operatorAtPrompt, &QTimer::timeout, [&] {
            auto* prompt = qobject_cast<VariablePromptDialog*>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            operatorAtPrompt.stop();
            clock.advanceMs(c.operatorMs);
            prompt->okButton->click();
        });
        operatorAtPrompt.start(0);
        runToTheEnd();
        EXPECT_FALSE(running());
        const std::vector<Timed> expected = inWindow ? c.window : c.runner;
        EXPECT_EQ(linesSent(), expected);
        const std::vector<std::string> rows = resultRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), "4 | volt | 230.000 | ");
        EXPECT_FALSE(failed());
        job.reset();
        window.reset();
        whileStopped = nullptr;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Answers that come after their step has ended, however late, and a second
// copy of an answer, never count for any step and never hold the run: each
// step goes at its time and the run ends at its time, the unanswered steps
// are Error!, and so is every late or doubled line, as a row of its own.
// Before, a 500 ms and a 2 s late answer stretched 300 ms steps to 800 and
// 2 300 ms, and a doubled one added 3 s.
TEST_P(StepTime, LateAndDoubledAnswersLeaveTheStepsOnTime) {
    const std::vector<Step> steps{
        {"00.00.00.300", "MEAS:VOLT?", "0", "300", "volt a", {}},
        {"00.00.00.300", "MEAS:VOLT?", "0", "300", "volt b", {}},
        command("00.00.00.300", "SOUR:VOLTAC,2"),
        {"00.00.00.300", "MEAS:VOLT?", "0", "300", "volt c", {}},
        // Long enough for the latest answer to come during the run.
        command("00.00.07.000", "SOUR:VOLTAC,3"),
    };
    const std::vector<Timed> onTime{{"MEAS:VOLT?", 100},
                                    {"MEAS:VOLT?", 400},
                                    {"SOUR:VOLTAC,2", 700},
                                    {"MEAS:VOLT?", 1000},
                                    {"SOUR:VOLTAC,3", 1300}};
    const std::string a = "1 | volt a | no answer | Error!";
    const std::string b = "2 | volt b | no answer | Error!";
    const std::string c = "4 | volt c | no answer | Error!";
    // A stray's row names the step it came in.
    const auto stray = [](const char* step) {
        return std::string(step) + " | stray line at | late answer discarded: '230.0V' | Error!";
    };
    const struct {
        const char* name;
        std::int64_t answerMs;
        bool twice;
        std::vector<std::string> rows;
    } cases[] = {
        // Each answer comes in the step after its own.
        {"500 ms late", 500, false, {a, stray("2"), b, stray("3"), c, stray("5")}},
        {"2 s late", 2000, false, {a, b, c, stray("5"), stray("5"), stray("5")}},
        {"6.5 s late", 6500, false, {a, b, c, stray("5"), stray("5"), stray("5")}},
        {"doubled",
         0,
         true,
         {"1 | volt a | 230.000 | ", stray("1"), "2 | volt b | 230.000 | ", stray("2"),
          "4 | volt c | 230.000 | ", stray("4")}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        answerMs = testCase.answerMs;
        twice = testCase.twice;
        start(steps);
        runToTheEnd();
        EXPECT_FALSE(running());
        EXPECT_EQ(linesSent(), onTime);
        EXPECT_EQ(runEndMs, 8300) << "the END step's tick";
        EXPECT_EQ(resultRows(), testCase.rows);
        EXPECT_TRUE(failed());
        job.reset();
        window.reset();
        onTheirWay.clear();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A stopped run's line that still waits for its turn (here behind another
// sender's query) never goes: it would follow the run's safe state, and an
// "OUTP,1" after it would switch the output on again.
TEST_P(StepTime, AStoppedRunsWaitingLineNeverFollowsItsSafeState) {
    start({command("00.00.00.500", "SOUR:VOLTAC,100"), command("00.00.00.500", "OUTP,1")});
    const auto runFor = [&](std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 10) {
            clock.advanceMs(10);
            runClock().tickIfDue();
        }
    };
    runFor(300);
    ASSERT_EQ(linesSent(), (std::vector<Timed>{{"SOUR:VOLTAC,100", 100}}));
    bool terminalDone = false;
    controller().submitQuery(
        "*idn?\n", "terminal", nullptr, [&](const LinkAnswer&) { terminalDone = true; }, 2000);
    runFor(400);
    ASSERT_EQ(controller().waitingLines(), 1u) << "step 2's line waits behind the query";
    if (window)
        window->engine().stopRun("stopped by the test");
    else
        job->abort("stopped by the test");
    EXPECT_EQ(controller().waitingLines(), 0u);
    clock.advanceMs(2000);
    link().timeOut();
    EXPECT_TRUE(terminalDone);
    for (const Timed& line : linesSent())
        EXPECT_NE(line.line, "OUTP,1") << "at " << line.atMs;
}

INSTANTIATE_TEST_SUITE_P(InTheWindowAndWithout, StepTime,
                         ::testing::Values(Driver::Window, Driver::Runner), driverName);

} // namespace
