// Numbers as the simulated instruments read and write them on the wire.
// Locale-independent on purpose: the GPIB substitute runs inside the Qt
// program, whose C locale may use a decimal comma.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tezsim {

// The number in at most five characters with as many decimals as fit
// ("230.0", "12.50", "0.435", "-9.50"); a number shorter than five characters
// is padded with blanks on the left (" 3750"), so a reader that takes the
// first five characters as the number never sees the unit.
std::string formatFive(double value);

// A current with its unit: milliamperes below 0.1 A ("12.50mA"), else "A".
std::string formatCurrent(double amperes);

// Angles and gains: the number with one decimal ("120.0", "-90.0").
std::string formatOneDecimal(double value);

// SCPI float form of a multimeter: "+2.30123E+02".
std::string formatScpi(double value);

// A decimal value as a setting command carries it: optional blanks, sign,
// digits with an optional fraction and exponent, optional blanks. Anything
// else (empty, a trailing unit, "°" or "%", a decimal comma) is no value.
std::optional<double> parseDecimal(std::string_view text);

// A whole number (blanks and a sign allowed), or nothing.
std::optional<long long> parseInteger(std::string_view text);

// A step time "hh.mm.ss.mmm" in milliseconds, or nothing when malformed.
std::optional<long long> parseStepTime(std::string_view text);

} // namespace tezsim
