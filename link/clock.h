// Where the recording and the trend read the time, so that tests can set it.
// Production code uses systemClock(); tests hand a clock of their own.
#pragma once

#include <QDateTime>

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary start that never goes back: for
    // durations, unaffected when the wall clock is set.
    virtual std::int64_t monotonicMs() const = 0;
    // The wall time, in UTC (local time costs a time-zone lookup per call).
    virtual QDateTime nowUtc() const = 0;
};

class SystemClock : public Clock {
public:
    std::int64_t monotonicMs() const override;
    QDateTime nowUtc() const override;
};

// The one system clock the program shares.
const Clock& systemClock();
