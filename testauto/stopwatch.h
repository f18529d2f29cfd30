// The stopwatch of the test language ("@STARTTIME", "@READTIME", "UACTIME")
// and the clock it reads.
#pragma once

#include <QString>

#include <cstdint>

// The clock the test engine reads. Counter() counts from the program's
// start at Frequency() counts per second.
class TTestClock {
public:
    virtual ~TTestClock() = default;
    virtual std::int64_t Frequency() = 0;
    virtual std::int64_t Counter() = 0;
    // The time of day as the report shows it.
    virtual QString TimeOfDayText() = 0;
};

// The system's monotonic clock in nanoseconds since the program started.
class TSystemTestClock : public TTestClock {
public:
    std::int64_t Frequency() override;
    std::int64_t Counter() override;
    QString TimeOfDayText() override;
};

// Counter frequency, counter at the start, counter now, their difference;
// UAC_TIME in milliseconds. Kept for the whole program run.
extern std::int64_t C1;
extern std::int64_t N1;
extern std::int64_t N2;
extern std::int64_t N10;
extern double UAC_TIME;

// Before any "@STARTTIME" the stopwatch counts from the program's start.
void EnsureStopwatchStarted(TTestClock& Clock);
// Seconds since "@STARTTIME" (or the program's start); sets N2 and N10.
double StopwatchSeconds(TTestClock& Clock);

void ResetStopwatch();
