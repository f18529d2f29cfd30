#include "gpibqueue.h"

#include "channel.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The queues alive, newest last: the newest is the program's queue.
std::vector<GpibQueue*> liveQueues;

} // namespace

GpibQueue::GpibQueue() : worker_(std::make_unique<GpibWorker>()) {
    liveQueues.push_back(this);
}

GpibQueue::~GpibQueue() {
    liveQueues.erase(std::remove(liveQueues.begin(), liveQueues.end(), this), liveQueues.end());
    // Joins after the posted calls; the QObject part then drops the Done
    // calls still queued for this object.
    worker_.reset();
    if (pending_ > 0)
        GPIBCALLINPROGRESS = false;
}

GpibQueue& GpibQueue::current() {
    if (liveQueues.empty())
        throw std::logic_error("No GPIB queue: GPIB calls need the main window or the runner");
    return *liveQueues.back();
}

void GpibQueue::post(Job job, QObject* context, Done done) {
    ++pending_;
    GPIBCALLINPROGRESS = true;
    // The count is kept through this queue, so a context that is gone never
    // leaves the flag set.
    worker_->post(std::move(job), this,
                  [this, target = QPointer<QObject>(context), hasContext = context != nullptr,
                   done = std::move(done)](const QByteArray& result) {
                      if (--pending_ == 0)
                          GPIBCALLINPROGRESS = false;
                      if (done && (!hasContext || target))
                          done(result);
                  });
}

void postGpibSend(const QByteArray& command, bool readAnswer, QObject* context,
                  GpibQueue::Done done) {
    GpibQueue::current().post(
        [command, readAnswer] {
            writeCommand(command);
            QByteArray answer;
            if (readAnswer)
                readValue(answer);
            return answer;
        },
        context, std::move(done));
}

void postGpibOpen(std::int32_t address, std::int32_t ioType, QObject* context,
                  GpibQueue::Done done) {
    GpibQueue::current().post(
        [address, ioType, name = DEVICENAME] {
            openDevice(address, ioType, name);
            return QByteArray();
        },
        context, std::move(done));
}

void postGpibRelease(QObject* context, GpibQueue::Done done) {
    GpibQueue::current().post(
        [] {
            clearAndGoToLocal();
            return QByteArray();
        },
        context, std::move(done));
}

void postGpibNewDevice() {
    GpibQueue::current().post([] {
        newDevice();
        return QByteArray();
    });
}
