#include "sequence.h"

namespace tezsim {
namespace {

struct CodeEntry {
    int Code;
    StepAction Action;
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

std::optional<StepAction> ActionForCode(int Code) {
    for (const CodeEntry& Entry : CODES)
        if (Entry.Code == Code)
            return Entry.Action;
    return std::nullopt;
}

bool IsKnownCode(int Code) {
    return Code == SEQUENCE_END || ActionForCode(Code).has_value();
}

bool SequenceRunner::Start(const SequenceProgram& Program, long long Count, long long Now,
                           SequenceTarget& Target) {
    if (Program.Steps.empty() || Program.Steps.front().Code == SEQUENCE_END) {
        running_ = false;
        return false;
    }
    program_ = Program;
    count_ = Count;
    running_ = true;
    index_ = 0;
    stepStart_ = Now;
    passStart_ = Now;
    pass_ = 1;
    Enter(Target);
    return true;
}

double SequenceRunner::StepValue(const SequenceStep& Step, const StepAction& Action) const {
    return Action.UsesFrequency ? Step.Frequency : Step.Value1;
}

void SequenceRunner::Enter(SequenceTarget& Target) {
    while (running_) {
        const bool EndOfPass =
            index_ >= program_.Steps.size() || program_.Steps[index_].Code == SEQUENCE_END;
        if (!EndOfPass)
            break;
        // A pass that takes no time would repeat forever at one instant.
        const bool Endless = count_ <= 0 && stepStart_ > passStart_;
        if (!Endless && pass_ >= count_) {
            running_ = false;
            return;
        }
        ++pass_;
        index_ = 0;
        passStart_ = stepStart_;
    }
    const SequenceStep& Step = program_.Steps[index_];
    const auto Action = ActionForCode(Step.Code);
    if (!Action)
        return;
    if (Action->Ramp)
        rampFrom_ = Target.Get(*Action);
    else
        Target.Set(*Action, StepValue(Step, *Action));
}

void SequenceRunner::Advance(long long Now, SequenceTarget& Target) {
    while (running_) {
        const SequenceStep& Step = program_.Steps[index_];
        const auto Action = ActionForCode(Step.Code);
        const long long End = stepStart_ + Step.TimeMs;
        if (Now >= End) {
            if (Action && Action->Ramp)
                Target.Set(*Action, StepValue(Step, *Action));
            ++index_;
            stepStart_ = End;
            Enter(Target);
            continue;
        }
        if (Action && Action->Ramp) {
            const double Fraction =
                static_cast<double>(Now - stepStart_) / static_cast<double>(Step.TimeMs);
            Target.Set(*Action, rampFrom_ + (StepValue(Step, *Action) - rampFrom_) * Fraction);
        }
        return;
    }
}

} // namespace tezsim
