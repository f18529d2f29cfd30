// Repeatable measurement noise: the same seed gives the same readings.
#pragma once

#include <cstdint>

namespace tezsim {

class Noise {
public:
    explicit Noise(std::uint64_t Seed) : state_(Seed) {}
    // A number in [-1, 1].
    double Next();
    // Value off by at most Relative of itself (zero stays zero).
    double Apply(double Value, double Relative) { return Value * (1.0 + Relative * Next()); }
    std::uint64_t NextBits();

private:
    std::uint64_t state_;
};

} // namespace tezsim
