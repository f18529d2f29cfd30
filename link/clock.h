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
    // The same clock in microseconds, for what must hold to less than a
    // millisecond (the queries' tick); a clock that reads whole milliseconds
    // only gives those.
    virtual std::int64_t monotonicUs() const { return monotonicMs() * 1000; }
    // The wall time, in UTC (local time costs a time-zone lookup per call).
    virtual QDateTime nowUtc() const = 0;
};

class SystemClock : public Clock {
public:
    std::int64_t monotonicMs() const override;
    std::int64_t monotonicUs() const override;
    QDateTime nowUtc() const override;
};

// Whole milliseconds from now until AtUs on Clock, rounded up, so a timer
// started with them never ends before AtUs; 0 once it has passed.
int msUntil(std::int64_t atUs, const Clock& clock);

// The one system clock the program shares.
const Clock& systemClock();
