/*
 * Reads steady_clock for durations and Qt's UTC time for the wall clock, and turns a microsecond
 * deadline into a timer interval.
 */
#include "clock.h"

#include <algorithm>
#include <chrono>
#include <climits>

std::int64_t SystemClock::monotonicMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemClock::monotonicUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QDateTime SystemClock::nowUtc() const {
    return QDateTime::currentDateTimeUtc();
}

int msUntil(std::int64_t atUs, const Clock& clock) {
    const std::int64_t leftUs = atUs - clock.monotonicUs();
    if (leftUs <= 0)
        return 0;
    // Adding 999 before dividing rounds up: 1 us left gives 1 ms, 1001 us give 2. The INT_MAX cap
    // keeps the cast in range.
    return static_cast<int>(std::min<std::int64_t>((leftUs + 999) / 1000, INT_MAX));
}

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}
