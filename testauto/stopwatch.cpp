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
const QElapsedTimer& programClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}

[[maybe_unused]] const bool clockStartedAtLoad = programClock().isValid();

} // namespace

std::int64_t SystemTestClock::frequency() {
    return 1000000000;
}

std::int64_t SystemTestClock::counter() {
    return programClock().nsecsElapsed();
}

QString SystemTestClock::timeOfDayText() {
    return QLocale::system().toString(QTime::currentTime(), QStringLiteral("HH:mm:ss"));
}

void ensureStopwatchStarted(TestClock& clock) {
    if (C1 > 0)
        return;
    C1 = std::max<std::int64_t>(clock.frequency(), 1);
    N1 = 0;
}

double stopwatchSeconds(TestClock& clock) {
    ensureStopwatchStarted(clock);
    N2 = clock.counter();
    N10 = N2 - N1;
    return static_cast<double>(N10) / static_cast<double>(C1);
}

void resetStopwatch() {
    C1 = 0;
    N1 = 0;
    N2 = 0;
    N10 = 0;
    UAC_TIME = 0.0;
}
