// The event-loop benchmarks' probe: how long the event loop goes unanswered.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

// Runs the event loop, calls Start 200 ms in, and returns the largest gap
// between the firings of a 10 ms timer, in milliseconds. The loop ends when
// Done() is true at a firing, or LimitMs after the loop began.
template <class Start, class Done>
double largestEventLoopGapMs(QApplication&, int limitMs, Start start, Done done) {
    using Clock = std::chrono::steady_clock;
    // An event loop of its own: QApplication::quit would close every window.
    QEventLoop loop;
    Clock::time_point last = Clock::now();
    double maxGapMs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        maxGapMs =
            std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    probe.start();
    limit.start(limitMs);
    QTimer::singleShot(200, &loop, start);
    loop.exec();
    return maxGapMs;
}
