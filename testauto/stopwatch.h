// The stopwatch of the test language ("@STARTTIME", "@READTIME", "UACTIME")
// and the clock it reads.
#pragma once

#include <QString>

#include <cstdint>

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

// Counter frequency, counter at the start, counter now, their difference;
// UAC_TIME in milliseconds. Kept for the whole program run.
extern std::int64_t C1;
extern std::int64_t N1;
extern std::int64_t N2;
extern std::int64_t N10;
extern double UAC_TIME;

// Before any "@STARTTIME" the stopwatch counts from the program's start.
void ensureStopwatchStarted(TestClock& clock);
// Seconds since "@STARTTIME" (or the program's start); sets N2 and N10.
double stopwatchSeconds(TestClock& clock);

void resetStopwatch();
