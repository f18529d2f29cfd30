// The queue of GPIB calls: every GPIB call of the program (polling,
// connect, terminal, states, sequence, test steps) runs on one worker thread
// in the order it was posted, so a 3 s time-out or a 10 s device lookup
// never stops the window and two calls never overlap on the bus.
//
// Thread rules
// - Constructed, used and destroyed on the GUI thread; the session owns one.
// - pending() counts the calls posted and not yet back; only the GUI thread
//   reads it. Callers that must not queue behind a call (the polling tick)
//   test it; the others simply post, and their calls run after the ones
//   before.
// - A call's Done runs on the GUI thread after the call, unless its context
//   object was destroyed meanwhile (the call itself still runs).
// - A job gets everything it needs copied when it is posted, except the
//   device, which only jobs touch.
#pragma once

#include "gpibworker.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class GpibQueue : public QObject {
public:
    using Job = GpibWorker::Job;
    using Done = GpibWorker::Done;

    GpibQueue();
    // Lets the calls already posted finish (each bounded by the driver's
    // time-out); their Done calls are dropped.
    ~GpibQueue() override;
    GpibQueue(const GpibQueue&) = delete;
    GpibQueue& operator=(const GpibQueue&) = delete;

    void post(Job job, QObject* context = nullptr, Done done = {});
    int pending() const { return pending_; }

private:
    int pending_ = 0;
    std::unique_ptr<GpibWorker> worker_;
};
