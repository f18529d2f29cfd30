#include "stepduration.h"

#include "numbertext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One term of the duration: Value units of UnitMs milliseconds in ticks.
std::int64_t Term(const QString& Digits, double UnitMs, std::int32_t IntervalMs) {
    const std::int32_t Value = TextToInt(Digits);
    if (Value <= 0)
        return 0;
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<std::int64_t>(std::nearbyint(Value * UnitMs / IntervalMs));
}

} // namespace

std::int32_t StepDurationTicks(const QString& TimeCell, std::int32_t IntervalMs) {
    if (IntervalMs <= 0)
        return 0;
    const std::int64_t Ticks = Term(TimeCell.mid(0, 2), 3600000.0, IntervalMs) +
                               Term(TimeCell.mid(3, 2), 60000.0, IntervalMs) +
                               Term(TimeCell.mid(6, 2), 1000.0, IntervalMs) +
                               Term(TimeCell.mid(9, 3), 1.0, IntervalMs);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(Ticks, std::numeric_limits<std::int32_t>::max()));
}

QString AdvanceSerialNumber(const QString& Text) {
    // Ten-digit serial numbers pass the 32-bit range, so count in 64 bits.
    const std::int64_t Value = TextToInt64(Text);
    const QString Next = Value == std::numeric_limits<std::int64_t>::max()
                             ? QString::number(static_cast<std::uint64_t>(Value) + 1)
                             : QString::number(Value + 1);
    return STRING_FILL_ZERO(Next, static_cast<std::int32_t>(Text.size()), true);
}
