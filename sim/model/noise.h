// Repeatable measurement noise: the same seed gives the same readings.
#pragma once

#include <cstdint>

namespace tezsim {

class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    // A number in [-1, 1].
    double next();
    // Value off by at most Relative of itself (zero stays zero).
    double apply(double value, double relative) { return value * (1.0 + relative * next()); }
    std::uint64_t nextBits();

private:
    std::uint64_t state_;
};

} // namespace tezsim
