// What the test runner without a window is made of, shared by --run-test
// and the runs scripts start through the SCPI socket: the test file's
// checks, the view that takes every prompt's proposed value, the report's
// writability probe.
#pragma once

#include "rowtable.h"
#include "runclock.h"
#include "testengine.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <stdexcept>

// The test could not be run; the message says why.
class ENotRun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises ENotRun with Reason.
[[noreturn]] void notRun(const QString& reason);

// The window's side of the engine without a window: the run clock is a flag
// the event loop reads, prompts take their proposed value.
class HeadlessView : public TestView {
public:
    HeadlessView(const TestHeader& header, QTextStream& err) : header_(header), err_(err) {}

    bool timer = false;
    // The engine it serves, for the step its messages name.
    const TestEngine* engine = nullptr;
    // The run clock, which a "UACTIME" wait asks to end it on time; none:
    // the clock's own ticks end it.
    RunClock* clock = nullptr;

    bool timerEnabled() const override { return timer; }
    void setTimerEnabled(bool on) override { timer = on; }
    bool startAtStep1() const override { return true; }
    bool stopAtError() const override { return false; }
    bool autoSave() const override { return false; }
    TestHeader headerFields() const override { return header_; }
    void setSerialField(const QString& serial) override { header_.serial = serial; }
    void showDate(const QString&) override {}
    void setRepeatStepVisible(bool) override {}
    void showResult(const QString&) override {}
    void setResultFailed(bool) override {}
    void showStepNumber(const QString&) override {}
    void showStepInfo(const QString&, const QString&, const QString&) override {}
    void showError(const QString& message) override {
        err_ << "Step " << step() << ": " << message << Qt::endl;
    }
    void wakeAfter(std::int32_t ms) override {
        if (clock)
            clock->wakeAfter(ms);
    }
    std::int32_t msToNextTick() const override { return clock ? clock->msToNextTick() : -1; }
    QString askValue(const QString& proposed, const QString& prompt) override {
        err_ << "Step " << step() << ": \"" << prompt << "\" takes the proposed value \""
             << proposed << "\"" << Qt::endl;
        return proposed;
    }

private:
    std::int32_t step() const { return engine ? engine->state().currentStep : 0; }

    TestHeader header_;
    QTextStream& err_;
};

// Loads TestFile's steps and header; raises ENotRun saying why it cannot
// be run (missing, a report, no test). Notes on its lines go to Err.
CellTable loadTest(const QString& testFile, TestHeader& header, QTextStream& err);

// True when a step up to the first "END" addresses a GPIB instrument.
bool hasGpibSteps(const CellTable& steps);

// Creates and removes a probe file beside FileName, so a report that could
// not be written is known before the unit is touched; raises ENotRun naming
// What when it cannot.
void checkWritable(const QString& fileName, const char* what);

// One tick of a run without a window: the engine's tick, unless a pause
// holds it; a pause then goes straight on, as no operator is there to
// continue. A send that fails has stopped the run (the engine did that):
// Lost is then set. True once the test has ended.
bool headlessTick(TestEngine& engine, HeadlessView& view, bool& lost);
