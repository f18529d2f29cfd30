/*
 * Measures elapsed seconds on one of two clocks and gives the time of day as text. testClockOn
 * picks the clock; Stopwatch takes the counter at start and divides the later difference by the
 * clock's frequency.
 */
#include "stopwatch.h"

#include "clock.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTime>

#include <algorithm>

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

// Forces the static timer to start at load; otherwise it would start at the first counter call.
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

std::int64_t LinkTestClock::counter() {
    return clock_.monotonicMs();
}

QString LinkTestClock::timeOfDayText() {
    return QLocale::system().toString(clock_.nowUtc().toLocalTime().time(),
                                      QStringLiteral("HH:mm:ss"));
}

std::unique_ptr<TestClock> testClockOn(const Clock& clock) {
    // Compares addresses, so only the system clock object itself gets the nanosecond counter.
    if (&clock == &systemClock())
        return std::make_unique<SystemTestClock>();
    return std::make_unique<LinkTestClock>(clock);
}

void Stopwatch::start(TestClock& clock) {
    frequency_ = std::max<std::int64_t>(clock.frequency(), 1);
    startCount_ = clock.counter();
    started_ = true;
}

double Stopwatch::seconds(TestClock& clock) {
    // With no frequency taken yet, the count is measured from 0: on the system clock, the seconds
    // since the program loaded.
    if (frequency_ <= 0) {
        frequency_ = std::max<std::int64_t>(clock.frequency(), 1);
        startCount_ = 0;
    }
    // Counts of 2000000000 and then 3500000000 at frequency 1000000000 give 1.5.
    const std::int64_t elapsed = clock.counter() - startCount_;
    return static_cast<double>(elapsed) / static_cast<double>(frequency_);
}
