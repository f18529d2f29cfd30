#include "stepduration.h"

#include "numbertext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One term of the duration: Value units of unitMs milliseconds in ticks.
std::int64_t term(const QString& digits, double unitMs, std::int32_t intervalMs) {
    const std::int32_t value = textToInt(digits);
    if (value <= 0)
        return 0;
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<std::int64_t>(std::nearbyint(value * unitMs / intervalMs));
}

} // namespace

std::int32_t stepDurationTicks(const QString& timeCell, std::int32_t intervalMs) {
    if (intervalMs <= 0)
        return 0;
    const std::int64_t ticks = term(timeCell.mid(0, 2), 3600000.0, intervalMs) +
                               term(timeCell.mid(3, 2), 60000.0, intervalMs) +
                               term(timeCell.mid(6, 2), 1000.0, intervalMs) +
                               term(timeCell.mid(9, 3), 1.0, intervalMs);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(ticks, std::numeric_limits<std::int32_t>::max()));
}

QString advanceSerialNumber(const QString& text) {
    // Ten-digit serial numbers pass the 32-bit range, so count in 64 bits.
    const std::int64_t value = textToInt64(text);
    const QString next = value == std::numeric_limits<std::int64_t>::max()
                             ? QString::number(static_cast<std::uint64_t>(value) + 1)
                             : QString::number(value + 1);
    return zeroPadded(next, static_cast<std::int32_t>(text.size()), true);
}
