/*
 * Reads steady time for durations and UTC wall time, through one shared clock.
 */
#include "clock.h"

#include <chrono>

std::int64_t SystemClock::monotonicMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QDateTime SystemClock::nowUtc() const {
    return QDateTime::currentDateTimeUtc();
}

const Clock& systemClock() {
    // Built at the first call, thread-safely, and kept until exit.
    static const SystemClock clock;
    return clock;
}
