// The stopwatch of the test language ("@STARTTIME", "@READTIME", "UACTIME")
// and the clock it reads.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class Clock;

// The clock the test engine reads. counter() counts from the program's
// start at frequency() counts per second.
class TestClock {
public:
    virtual ~TestClock() = default;
    virtual std::int64_t frequency() = 0;
    virtual std::int64_t counter() = 0;
    // The time of day as the report shows it.
    virtual QString timeOfDayText() = 0;
};

// The system's monotonic clock in nanoseconds since the program started.
class SystemTestClock : public TestClock {
public:
    std::int64_t frequency() override;
    std::int64_t counter() override;
    QString timeOfDayText() override;
};

// The engine's clock on a Clock of the link's (counting milliseconds), so a
// test that drives the session's clock drives the stopwatch with it.
class LinkTestClock : public TestClock {
public:
    explicit LinkTestClock(const Clock& clock) : clock_(clock) {}
    std::int64_t frequency() override { return 1000; }
    std::int64_t counter() override;
    QString timeOfDayText() override;

private:
    const Clock& clock_;
};

// The clock a run on Clock reads: the system's own (to the nanosecond) when
// Clock is the system clock, else Clock itself.
std::unique_ptr<TestClock> testClockOn(const Clock& clock);

// Holds only its start: the clock is passed in, so a stopwatch kept longer
// than one window reads the same program clock through the next window's
// clock object.
class Stopwatch {
public:
    // "@STARTTIME": counts from now.
    void start(TestClock& clock);
    // Seconds since start(); before any start, since the program's start.
    double seconds(TestClock& clock);
    // start() has been called.
    bool started() const { return started_; }

private:
    bool started_ = false;
    // Counts per second; 0 until the stopwatch is first used.
    std::int64_t frequency_ = 0;
    std::int64_t startCount_ = 0;
};
