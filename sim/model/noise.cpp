#include "noise.h"

namespace tezsim {

// SplitMix64: tiny, and the same sequence on every compiler and library.
std::uint64_t Noise::NextBits() {
    std::uint64_t Z = (state_ += 0x9E3779B97F4A7C15ULL);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBULL;
    return Z ^ (Z >> 31);
}

double Noise::Next() {
    const double Unit = static_cast<double>(NextBits() >> 11) / static_cast<double>(1ULL << 53);
    return Unit * 2.0 - 1.0;
}

} // namespace tezsim
