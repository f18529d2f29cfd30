// A downloaded setpoint sequence and its run over the model clock.
//
// Each step holds for its time. A set step changes its setpoint when the step
// begins; a ramp step ("R..." words) moves the setpoint in a straight line
// from where it stands to the step's value over the step's time. The "END"
// step (code 255) ends a pass; the count says how many passes run (0 runs
// until stopped). The setpoints keep the last values when the run ends.
#pragma once

#include "setpoints.h"

#include <optional>
#include <vector>

namespace tezsim {

constexpr int SEQUENCE_END = 255;

struct SequenceStep {
    int code = SEQUENCE_END;
    long long timeMs = 0;
    double value1 = 0.0;     // voltage or phase angle
    double value2 = 0.0;     // kept with the step; no command code uses it
    double frequency = 50.0; // the value of the frequency steps
};

struct SequenceProgram {
    std::vector<SequenceStep> steps;
    long long count = 1;
};

// What a command code does: which setpoint (Phase 0 = all phases), whether
// it ramps, and whether its value is the step's frequency.
struct StepAction {
    Quantity target;
    int phase;
    bool ramp;
    bool usesFrequency;
};
// Nothing for codes without an action (255 and unused codes).
std::optional<StepAction> actionForCode(int code);
// Whether the code is a step the source accepts (an action or the end).
bool isKnownCode(int code);

// Where a run reads and writes setpoints.
class SequenceTarget {
public:
    virtual ~SequenceTarget() = default;
    virtual double get(const StepAction& action) = 0;
    virtual void set(const StepAction& action, double value) = 0;
};

class SequenceRunner {
public:
    // Starts a run at Now and applies its first step. Count 0 runs until
    // stopped. False (and nothing runs) for a program without steps.
    bool start(const SequenceProgram& program, long long count, long long now,
               SequenceTarget& target);
    void stop() { running_ = false; }
    bool running() const { return running_; }
    // Moves the run to Now: steps whose time has passed are completed in
    // order, a ramp in progress is set to its value at Now.
    void advance(long long now, SequenceTarget& target);
    // Passes begun so far (1 during the first pass).
    long long pass() const { return pass_; }

private:
    // Enters step index_ at stepStart_, wrapping to the next pass at the end.
    void enter(SequenceTarget& target);
    double stepValue(const SequenceStep& step, const StepAction& action) const;

    SequenceProgram program_;
    long long count_ = 1;
    bool running_ = false;
    std::size_t index_ = 0;
    long long stepStart_ = 0;
    long long passStart_ = 0;
    long long pass_ = 0;
    double rampFrom_ = 0.0;
};

} // namespace tezsim
