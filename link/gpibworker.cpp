/*
 * Runs posted jobs in turn on one thread; the mutex guards the deque and the stop flag.
 */
#include "gpibworker.h"

#include "crossthread.h"

#include <utility>

// thread_ is declared last, so everything run() uses exists before it starts.
GpibWorker::GpibWorker() : thread_([this] { run(); }) {}

GpibWorker::~GpibWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void GpibWorker::post(Job job, QObject* context, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back({std::move(job), context, std::move(done)});
    }
    wake_.notify_one();
}

void GpibWorker::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Empty here means stopping, so jobs still queued at destruction run first.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so post() need not wait out a job.
        const QByteArray result = task.job();
        if (task.context && task.done)
            postToThreadOf(task.context, [done = std::move(task.done), result] { done(result); });
    }
}
