// A test engine on plain tables with a recording view, a scripted link and
// a clock that moves only when read: every tick is driven by the test.
#pragma once

#include "stopwatch.h"
#include "testengine.h"
#include "testfile.h"
#include "testreport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class FakeView : public TestView {
public:
    bool timer = false;
    bool startAt1 = true;
    bool stopOnError = false;
    bool save = false;
    TestHeader fields{"Ann", "TEZ Power Source", "0000000009"};
    QString date;
    bool repeatVisible = false;
    QString result;
    bool resultFailed = false;
    QString stepNr;
    QString comment, lower, upper;
    std::vector<QString> errors;
    std::vector<QString> prompts;
    std::deque<QString> answers; // empty: the prompt is closed
    // Timer state seen while a prompt was open.
    std::vector<bool> timerDuringPrompt;
    std::vector<std::int32_t> wakes; // wake-ups asked for, in ms

    bool timerEnabled() const override { return timer; }
    void setTimerEnabled(bool on) override { timer = on; }
    bool startAtStep1() const override { return startAt1; }
    bool stopAtError() const override { return stopOnError; }
    bool autoSave() const override { return save; }
    TestHeader headerFields() const override { return fields; }
    void setSerialField(const QString& serial) override { fields.serial = serial; }
    void showDate(const QString& text) override { date = text; }
    void setRepeatStepVisible(bool visible) override { repeatVisible = visible; }
    void showResult(const QString& text) override { result = text; }
    void setResultFailed(bool failed) override { resultFailed = failed; }
    void showStepNumber(const QString& nr) override { stepNr = nr; }
    void showStepInfo(const QString& c, const QString& l, const QString& u) override {
        comment = c;
        lower = l;
        upper = u;
    }
    void wakeAfter(std::int32_t ms) override { wakes.push_back(ms); }
    void showError(const QString& message) override { errors.push_back(message); }
    QString askValue(const QString& proposed, const QString& prompt) override {
        prompts.push_back(prompt);
        timerDuringPrompt.push_back(timer);
        if (answers.empty())
            return proposed;
        const QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The engine's link to the instruments, faked: it records the lines sent to
// the source and the instrument port. The GPIB steps run through the real
// step sequence against recording device operations: at once (as if the queue answered
// immediately), or, with holdGpib, when the test calls finishGpibSteps(). The steps come back to
// the home device set here, as the session's link fills it in.
class FakeTestLink : public TestLink, public GpibDeviceOps {
public:
    std::vector<QByteArray> source;     // lines sent to the source
    std::vector<QByteArray> instrument; // lines sent on the instrument port
    bool instrumentOpen = false;
    std::int32_t instrumentPort = 3;
    std::vector<QString> gpib; // the GPIB calls in order
    std::deque<QByteArray> gpibAnswers;
    bool failSource = false;
    bool holdGpib = false;
    // The source is on GPIB: its answers are read back.
    bool readsBack = false;
    // A call on the links is under way (another window's, or this run's).
    bool callInProgress = false;
    std::int32_t homeAddress = 0;
    std::int32_t homeIoType = 0;
    QString homeName = QStringLiteral("Device 1");
    std::vector<std::pair<GpibStepCall, std::function<void(const QByteArray&)>>> heldGpib;

    bool sourceReadsBack() const override { return readsBack; }
    bool busy() const override { return callInProgress; }
    void sendToSource(const QByteArray& line) override {
        if (failSource)
            throw std::runtime_error("Cannot write to port");
        source.push_back(line);
    }
    void openInstrumentPort() override { instrumentOpen = true; }
    bool instrumentPortOpen() override { return instrumentOpen; }
    std::int32_t instrumentPortNumber() override { return instrumentPort; }
    void sendToInstrument(const QByteArray& line) override { instrument.push_back(line); }
    void gpibStep(const GpibStepCall& step, std::function<void(const QByteArray&)> done) override {
        GpibStepCall call = step;
        call.homeAddress = homeAddress;
        call.homeIoType = homeIoType;
        call.homeName = homeName;
        if (holdGpib)
            heldGpib.emplace_back(call, std::move(done));
        else
            done(runStep(call));
    }
    void finishGpibSteps() {
        auto held = std::move(heldGpib);
        heldGpib.clear();
        for (auto& [call, done] : held)
            done(runStep(call));
    }

    void newDevice() override { gpib.push_back("new"); }
    void openDevice(std::int32_t address, std::int32_t ioType) override {
        gpib.push_back(QStringLiteral("open %1 %2").arg(address).arg(ioType));
    }
    void write(const QByteArray& line) override {
        gpib.push_back(QStringLiteral("write %1 busy=%2")
                           .arg(QString::fromLatin1(line.trimmed()))
                           .arg(callInProgress));
    }
    QByteArray read() override {
        gpib.push_back("read");
        if (gpibAnswers.empty())
            return QByteArray();
        const QByteArray answer = gpibAnswers.front();
        gpibAnswers.pop_front();
        return answer;
    }

private:
    // The link is busy while the calls run, as the GPIB queue is.
    QByteArray runStep(const GpibStepCall& call) {
        const bool busy = callInProgress;
        callInProgress = true;
        const QByteArray answer = runGpibStep(call, *this);
        callInProgress = busy;
        return answer;
    }
};

// 1000 counts per second; every read moves the counter on by Step.
class FakeClock : public TestClock {
public:
    std::int64_t now = 0;
    std::int64_t step = 1;
    std::int64_t frequency() override { return 1000; }
    std::int64_t counter() override {
        now += step;
        return now;
    }
    QString timeOfDayText() override { return QStringLiteral("12:34:56"); }
};

struct EngineFixture {
    CellTable steps{TEST_COL_COUNT, TEST_ROW_COUNT};
    CellTable results{RESULT_COL_COUNT, 1};
    FakeView view;
    FakeTestLink link;
    FakeClock clock;
    TestEngine engine{steps, results, view, link, clock};
    TestRunState& state = engine.state();

    EngineFixture() {
        fillTestDefaults(steps);
        writeResultTitles(results);
        engine.resetRunState();
    }

    // Sets a step's command and, optionally, more cells from column 3 on.
    void setStep(std::int32_t row, const QString& command, const QStringList& values = {}) {
        steps.setCells(COL_COMMAND, row, command);
        for (qsizetype index = 0; index < values.size(); ++index)
            steps.setCells(COL_VALUE1 + static_cast<std::int32_t>(index), row, values[index]);
    }
    void setCell(std::int32_t row, std::int32_t col, const QString& text) {
        steps.setCells(col, row, text);
    }

    // Ticks while the run clock is on, at most Limit times; returns the
    // rows the ticks ended on.
    std::vector<std::int32_t> runTicks(int limit = 1000) {
        std::vector<std::int32_t> rows;
        for (int tick = 0; tick < limit && view.timer; ++tick) {
            engine.tick();
            rows.push_back(state.currentStep);
        }
        return rows;
    }

    // A serial answer line for the engine, as the window hands it on.
    void answer(const QByteArray& line) { engine.answerArrived(line); }
    // The evaluation alone, against the current step.
    void evaluate(const QByteArray& line) { engine.evaluateAnswer(line); }

    QStringList resultRow(std::int32_t row) const { return results.gridRow(row); }
    std::vector<QByteArray> sourceLines() const { return link.source; }
};
