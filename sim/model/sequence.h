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
    int Code = SEQUENCE_END;
    long long TimeMs = 0;
    double Value1 = 0.0;     // voltage or phase angle
    double Value2 = 0.0;     // kept with the step; no command code uses it
    double Frequency = 50.0; // the value of the frequency steps
};

struct SequenceProgram {
    std::vector<SequenceStep> Steps;
    long long Count = 1;
};

// What a command code does: which setpoint (Phase 0 = all phases), whether
// it ramps, and whether its value is the step's frequency.
struct StepAction {
    Quantity Target;
    int Phase;
    bool Ramp;
    bool UsesFrequency;
};
// Nothing for codes without an action (255 and unused codes).
std::optional<StepAction> ActionForCode(int Code);
// Whether the code is a step the source accepts (an action or the end).
bool IsKnownCode(int Code);

// Where a run reads and writes setpoints.
class SequenceTarget {
public:
    virtual ~SequenceTarget() = default;
    virtual double Get(const StepAction& Action) = 0;
    virtual void Set(const StepAction& Action, double Value) = 0;
};

class SequenceRunner {
public:
    // Starts a run at Now and applies its first step. Count 0 runs until
    // stopped. False (and nothing runs) for a program without steps.
    bool Start(const SequenceProgram& Program, long long Count, long long Now,
               SequenceTarget& Target);
    void Stop() { running_ = false; }
    bool Running() const { return running_; }
    // Moves the run to Now: steps whose time has passed are completed in
    // order, a ramp in progress is set to its value at Now.
    void Advance(long long Now, SequenceTarget& Target);
    // Passes begun so far (1 during the first pass).
    long long Pass() const { return pass_; }

private:
    // Enters step index_ at stepStart_, wrapping to the next pass at the end.
    void Enter(SequenceTarget& Target);
    double StepValue(const SequenceStep& Step, const StepAction& Action) const;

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
