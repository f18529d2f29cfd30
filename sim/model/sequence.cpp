/*
 * Plays a step program against a clock that the caller supplies. start copies the program and
 * enters its first step; each advance then finishes the steps that are due and places a running
 * ramp. enter does the work at a step's beginning and handles the change of pass. Step times build
 * on each other and not on the moment of the call, so late or rare calls do not stretch the run.
 */
#include "sequence.h"

namespace tezsim {
namespace {

struct CodeEntry {
    int code;
    StepAction action;
};

// Command codes of a downloaded step.
const CodeEntry CODES[] = {
    {1, {Quantity::Frequency, 0, false, true}},  {3, {Quantity::VoltDc, 0, false, false}},
    {4, {Quantity::VoltAc, 0, false, false}},    {5, {Quantity::VoltAc, 0, true, false}},
    {6, {Quantity::VoltDc, 0, true, false}},     {7, {Quantity::Frequency, 0, true, true}},
    {10, {Quantity::VoltAc, 1, false, false}},   {11, {Quantity::VoltAc, 2, false, false}},
    {12, {Quantity::VoltAc, 3, false, false}},   {13, {Quantity::VoltAc, 1, true, false}},
    {14, {Quantity::VoltAc, 2, true, false}},    {15, {Quantity::VoltAc, 3, true, false}},
    {16, {Quantity::VoltDc, 1, false, false}},   {17, {Quantity::VoltDc, 2, false, false}},
    {18, {Quantity::VoltDc, 3, false, false}},   {19, {Quantity::VoltDc, 1, true, false}},
    {20, {Quantity::VoltDc, 2, true, false}},    {21, {Quantity::VoltDc, 3, true, false}},
    {22, {Quantity::Frequency, 1, false, true}}, {23, {Quantity::Frequency, 2, false, true}},
    {24, {Quantity::Frequency, 3, false, true}}, {25, {Quantity::Frequency, 1, true, true}},
    {26, {Quantity::Frequency, 2, true, true}},  {27, {Quantity::Frequency, 3, true, true}},
    {30, {Quantity::Phase, 1, false, false}},    {31, {Quantity::Phase, 2, false, false}},
    {32, {Quantity::Phase, 3, false, false}},    {33, {Quantity::Phase, 1, true, false}},
    {34, {Quantity::Phase, 2, true, false}},     {35, {Quantity::Phase, 3, true, false}},
};

} // namespace

std::optional<StepAction> actionForCode(int code) {
    for (const CodeEntry& entry : CODES)
        if (entry.code == code)
            return entry.action;
    return std::nullopt;
}

bool isKnownCode(int code) {
    return code == SEQUENCE_END || actionForCode(code).has_value();
}

bool SequenceRunner::start(const SequenceProgram& program, long long count, long long now,
                           SequenceTarget& target) {
    // A refused program also ends a run that was in progress. The check ensures that step 0 is a
    // real step, which enter relies on when it wraps.
    if (program.steps.empty() || program.steps.front().code == SEQUENCE_END) {
        running_ = false;
        return false;
    }
    program_ = program;
    count_ = count;
    running_ = true;
    index_ = 0;
    stepStart_ = now;
    passStart_ = now;
    pass_ = 1;
    enter(target);
    return true;
}

double SequenceRunner::stepValue(const SequenceStep& step, const StepAction& action) const {
    return action.usesFrequency ? step.frequency : step.value1;
}

// Leaves the runner either stopped or on a step that is not an end. A step whose code has no
// action changes nothing but still takes its time.
void SequenceRunner::enter(SequenceTarget& target) {
    while (running_) {
        const bool endOfPass =
            index_ >= program_.steps.size() || program_.steps[index_].code == SEQUENCE_END;
        if (!endOfPass)
            break;
        // A pass that takes no time would repeat forever at one instant.
        const bool endless = count_ <= 0 && stepStart_ > passStart_;
        // With count 3 the run stops at the end of pass 3. With count 0 it stops only if the pass
        // took no time, as advance would otherwise never return.
        if (!endless && pass_ >= count_) {
            running_ = false;
            return;
        }
        ++pass_;
        index_ = 0;
        passStart_ = stepStart_;
    }
    const SequenceStep& step = program_.steps[index_];
    const auto action = actionForCode(step.code);
    if (!action)
        return;
    // A ramp only notes where it starts; advance moves the setpoint.
    if (action->ramp)
        rampFrom_ = target.get(*action);
    else
        target.set(*action, stepValue(step, *action));
}

void SequenceRunner::advance(long long now, SequenceTarget& target) {
    while (running_) {
        const SequenceStep& step = program_.steps[index_];
        const auto action = actionForCode(step.code);
        const long long end = stepStart_ + step.timeMs;
        if (now >= end) {
            // The exact end value is set before the next step is entered, so a ramp that follows
            // starts from there even if no call fell inside this one.
            if (action && action->ramp)
                target.set(*action, stepValue(step, *action));
            ++index_;
            // Taking end and not now carries the excess over: if 1000 ms steps are advanced at
            // 1300, the second is already 300 ms old.
            stepStart_ = end;
            enter(target);
            continue;
        }
        if (action && action->ramp) {
            // A ramp from 100 to 200 over 1000 ms stands at 125 after 250 ms. Steps of zero time
            // are completed above and do not reach this division.
            const double fraction =
                static_cast<double>(now - stepStart_) / static_cast<double>(step.timeMs);
            target.set(*action, rampFrom_ + (stepValue(step, *action) - rampFrom_) * fraction);
        }
        return;
    }
}

} // namespace tezsim
