// The test run's 100 ms clock, shared by the window, the runner without a
// window and the runs scripts start. It ticks one period apart and never in
// a burst: a tick that comes late moves the ticks after it, and no tick is
// made up for. A wait that ends between two ticks ("UACTIME") brings the
// next tick forward to its end, and the period then counts from there, so
// the steps after the wait keep their whole time. One timer stands behind
// it: whatever asks, one wake-up per tick.
//
// Time comes from the session's clock: a test that hands the session a
// clock of its own moves it and calls tickIfDue().
//
// Thread rules: GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class Clock;

class RunClock : public QObject {
    Q_OBJECT
public:
    // Timer latency up to this keeps the ticks on their period; a tick later
    // than this counts the next period from when it came.
    static constexpr std::int64_t LATENESS_KEPT_MS = 2;

    RunClock(const Clock& clock, std::function<void()> onTick, QObject* parent = nullptr);

    // As a timer would say it.
    int interval() const;
    Qt::TimerType timerType() const { return Qt::PreciseTimer; }
    bool isActive() const { return active_; }

    // The first tick one period from now; on an active clock, the next one.
    void start();
    void stop();
    // While active: the next tick in Ms instead, when that is sooner (a
    // wait ends then); the period counts on from that tick.
    void wakeAfter(std::int32_t ms);
    // When the next tick is due, on the clock's monotonic time.
    std::int64_t dueMs() const { return dueMs_; }
    // Milliseconds from now until then (0 when overdue); -1 while stopped.
    std::int32_t msToNextTick() const;
    // The tick, when it is due by the clock; then the timer is set for the
    // next one. The timer calls it.
    void tickIfDue();

private:
    void arm();

    const Clock& clock_;
    std::function<void()> onTick_;
    QTimer timer_;
    bool active_ = false;
    std::int64_t dueMs_ = 0;
};
