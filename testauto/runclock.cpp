#include "runclock.h"

#include "clock.h"
#include "stepduration.h"

#include <algorithm>
#include <utility>

RunClock::RunClock(const Clock& clock, std::function<void()> onTick, QObject* parent)
    : QObject(parent), clock_(clock), onTick_(std::move(onTick)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RunClock::tickIfDue);
}

int RunClock::interval() const {
    return TEST_TICK_MS;
}

void RunClock::start() {
    active_ = true;
    dueMs_ = clock_.monotonicMs() + TEST_TICK_MS;
    arm();
}

void RunClock::stop() {
    active_ = false;
    timer_.stop();
}

void RunClock::wakeAfter(std::int32_t ms) {
    const std::int64_t at = clock_.monotonicMs() + std::max<std::int32_t>(ms, 0);
    if (!active_ || at >= dueMs_)
        return;
    dueMs_ = at;
    arm();
}

std::int32_t RunClock::msToNextTick() const {
    if (!active_)
        return -1;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(dueMs_ - clock_.monotonicMs(), 0, TEST_TICK_MS));
}

void RunClock::tickIfDue() {
    if (!active_)
        return;
    const std::int64_t now = clock_.monotonicMs();
    if (now < dueMs_) {
        arm();
        return;
    }
    dueMs_ = now - dueMs_ <= LATENESS_KEPT_MS ? dueMs_ + TEST_TICK_MS : now + TEST_TICK_MS;
    // The tick may stop the clock, start it again or ask for a wake-up.
    onTick_();
    if (active_)
        arm();
}

void RunClock::arm() {
    // Never 0: a timer that fired within the millisecond before its time
    // would spin until the clock reads it.
    const std::int64_t left = std::max<std::int64_t>(dueMs_ - clock_.monotonicMs(), 1);
    timer_.start(static_cast<int>(std::min<std::int64_t>(left, TEST_TICK_MS)));
}
