// The simulated multimeter on the second port. It measures phase 1 of the
// source's output: the DC part or the AC rms part, by its function.
#pragma once

#include "noise.h"
#include "simulatedsource.h"

#include <optional>
#include <string>
#include <string_view>

namespace tezsim {

class MeterModel {
public:
    enum class Function { VoltDc, VoltAc };

    explicit MeterModel(const SimulatedSource& source, std::uint64_t seed = 7);

    // One SCPI line without its line end; an answer for queries.
    std::optional<std::string> handle(std::string_view line);

    Function mode() const { return function_; }
    int unknownCount() const { return unknown_; }

private:
    double measure();

    const SimulatedSource& source_;
    Function function_ = Function::VoltDc;
    Noise noise_;
    int unknown_ = 0;
};

} // namespace tezsim
