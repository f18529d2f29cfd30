// The one thread that makes the program's GPIB calls (see GpibQueue, which
// owns it), so a 3 s time-out or a 10 s device lookup never stops a window.
//
// Thread rules
// - post() and the destructor are called on the GUI thread. Jobs run on the
//   worker thread one after another, in the order posted; each job's Done
//   runs afterwards on the GUI thread through the event queue of Context.
//   Context must outlive the worker; Done calls still queued when Context is
//   destroyed are dropped by Qt.
// - Diagnostic lines written by a job reach the diagnostics list on the GUI
//   thread, before the job's Done.
// - The destructor lets the jobs already posted finish (each bounded by the
//   driver's time-out) and joins the thread.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

class GpibWorker {
public:
    using Job = std::function<QByteArray()>;
    using Done = std::function<void(const QByteArray& result)>;

    GpibWorker();
    ~GpibWorker();
    GpibWorker(const GpibWorker&) = delete;
    GpibWorker& operator=(const GpibWorker&) = delete;

    void post(Job job, QObject* context, Done done);

private:
    struct Task {
        Job job;
        QObject* context = nullptr;
        Done done;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};
