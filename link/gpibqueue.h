// The program's one queue of GPIB calls: every window's GPIB calls (polling,
// connect, terminal, states, sequence, test steps) run on one worker thread
// in the order they were posted, so a 3 s time-out or a 10 s device lookup
// never stops the window and two calls never overlap on the bus.
//
// Thread rules
// - Constructed, used and destroyed on the GUI thread. The newest queue
//   alive is the program's queue (GpibQueue::current()); the main window
//   owns one, the headless runner its own.
// - GPIBCALLINPROGRESS is true from the first post until every posted call
//   has come back; only the GUI thread reads or writes it. Callers that must
//   not overlap a call (the polling tick) test it; the others simply post,
//   and their calls run after the ones before.
// - A call's Done runs on the GUI thread after the call, unless its context
//   object was destroyed meanwhile (the call itself still runs).
// - The jobs read DEVHANDLE and GPIB_DLL on the worker (the GUI thread sets
//   GPIB_DLL at start-up only, and leaves DEVHANDLE to the jobs); everything
//   else a job needs (address, device name, command) is copied when it is
//   posted.
#pragma once

#include "gpibworker.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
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

    // The program's queue; raises std::logic_error when there is none.
    static GpibQueue& current();

private:
    int pending_ = 0;
    std::unique_ptr<GpibWorker> worker_;
};

// The direct-send rule's GPIB side as one call on the queue: the write, then
// for a query (ReadAnswer) the read; the answer goes to Done.
void postGpibSend(const QByteArray& command, bool readAnswer, QObject* context = nullptr,
                  GpibQueue::Done done = {});
// Opens the device (a no-op when one is open), by DEVICENAME as it is now
// for I/O type 1.
void postGpibOpen(std::int32_t address, std::int32_t ioType, QObject* context = nullptr,
                  GpibQueue::Done done = {});
// Device clear then go-to-local on the open device.
void postGpibRelease(QObject* context = nullptr, GpibQueue::Done done = {});
// Releases the descriptor (ibonl(ud, 0)) so the next open opens anew.
void postGpibNewDevice();
