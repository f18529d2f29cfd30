#include "stopwatch.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTime>

#include <algorithm>

std::int64_t C1 = 0;
std::int64_t N1 = 0;
std::int64_t N2 = 0;
std::int64_t N10 = 0;
double UAC_TIME = 0.0;

namespace {

// Started while the program loads, so its count is the time since the start.
const QElapsedTimer& ProgramClock() {
    static const QElapsedTimer Clock = [] {
        QElapsedTimer Timer;
        Timer.start();
        return Timer;
    }();
    return Clock;
}

[[maybe_unused]] const bool ClockStartedAtLoad = ProgramClock().isValid();

} // namespace

std::int64_t TSystemTestClock::Frequency() {
    return 1000000000;
}

std::int64_t TSystemTestClock::Counter() {
    return ProgramClock().nsecsElapsed();
}

QString TSystemTestClock::TimeOfDayText() {
    return QLocale::system().toString(QTime::currentTime(), QStringLiteral("HH:mm:ss"));
}

void EnsureStopwatchStarted(TTestClock& Clock) {
    if (C1 > 0)
        return;
    C1 = std::max<std::int64_t>(Clock.Frequency(), 1);
    N1 = 0;
}

double StopwatchSeconds(TTestClock& Clock) {
    EnsureStopwatchStarted(Clock);
    N2 = Clock.Counter();
    N10 = N2 - N1;
    return static_cast<double>(N10) / static_cast<double>(C1);
}

void ResetStopwatch() {
    C1 = 0;
    N1 = 0;
    N2 = 0;
    N10 = 0;
    UAC_TIME = 0.0;
}
