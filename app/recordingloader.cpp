/*
 * Runs each reading as a Job on its own thread and brings the result back to the GUI thread
 * through a queued call to jobDone. A job is either current_ or, once cancelled, in stopping_
 * until its thread has been joined. Only the current job's result is emitted, so a reading that
 * finishes just as it is cancelled is dropped as well.
 */
#include "recordingloader.h"

#include <QTimer>

#include <algorithm>
#include <mutex>
#include <thread>

struct RecordingLoader::Job {
    // Used by both threads while the reading runs, without the mutex: the reader reports bytes
    // here, the GUI thread sets cancelled.
    TrendCsvProgress progress;
    // The result, written by the reading thread before it says it is done.
    std::mutex mutex;
    TrendCsvReading reading;
    std::shared_ptr<TrendBuffer> buffer;
    std::thread thread;
};

RecordingLoader::RecordingLoader(QObject* parent) : QObject(parent) {
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(PROGRESS_MS);
    connect(progressTimer_, &QTimer::timeout, this, [this] { emit progressed(percent()); });
}

RecordingLoader::~RecordingLoader() {
    // Moves a running job into stopping_, so the loop below joins every thread left; destroying a
    // std::thread that is still joinable would terminate the program.
    cancel();
    // A cancelled reading stops within a block; nothing it posts is
    // delivered once this object is gone.
    for (const std::shared_ptr<Job>& job : stopping_)
        job->thread.join();
}

void RecordingLoader::start(Read read) {
    cancel();
    auto job = std::make_shared<Job>();
    current_ = job;
    job->thread = std::thread([this, job, read = std::move(read)] {
        auto buffer = std::make_shared<TrendBuffer>();
        TrendCsvReading reading = read(*buffer, job->progress);
        {
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->reading = std::move(reading);
            job->buffer = std::move(buffer);
        }
        // Queued, so jobDone runs from the GUI thread's event loop, after start() has returned and
        // job->thread is assigned.
        QMetaObject::invokeMethod(
            this, [this, job] { jobDone(job); }, Qt::QueuedConnection);
    });
    progressTimer_->start();
}

void RecordingLoader::cancel() {
    if (!current_)
        return;
    current_->progress.cancelled.store(true);
    // Kept rather than waited for, so the window does not block; jobDone joins the thread and
    // removes the job.
    stopping_.push_back(std::move(current_));
    current_.reset();
    progressTimer_->stop();
}

int RecordingLoader::percent() const {
    if (!current_)
        return 0;
    const qint64 total = current_->progress.totalBytes.load(std::memory_order_relaxed);
    if (total <= 0)
        return -1;
    const qint64 read = current_->progress.bytesRead.load(std::memory_order_relaxed);
    // 5 MB read of 20 MB gives 25; the clamp keeps the figure within 0-100 if the two counts
    // disagree.
    return static_cast<int>(std::clamp<qint64>(read * 100 / total, 0, 100));
}

void RecordingLoader::jobDone(const std::shared_ptr<Job>& job) {
    // The thread has nothing left to do but end.
    job->thread.join();
    if (job != current_) {
        stopping_.erase(std::remove(stopping_.begin(), stopping_.end(), job), stopping_.end());
        return;
    }
    // Cleared before finished is emitted, so a slot sees busy() as false and may start the next
    // reading.
    current_.reset();
    progressTimer_->stop();
    TrendCsvReading reading;
    std::shared_ptr<TrendBuffer> buffer;
    {
        const std::lock_guard<std::mutex> lock(job->mutex);
        reading = std::move(job->reading);
        buffer = std::move(job->buffer);
    }
    if (!reading.ok)
        buffer.reset();
    emit finished(reading, buffer);
}
