#include "noise.h"

namespace tezsim {

// SplitMix64: tiny, and the same sequence on every compiler and library.
std::uint64_t Noise::nextBits() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Noise::next() {
    const double unit = static_cast<double>(nextBits() >> 11) / static_cast<double>(1ULL << 53);
    return unit * 2.0 - 1.0;
}

} // namespace tezsim
