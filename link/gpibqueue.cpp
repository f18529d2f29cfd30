#include "gpibqueue.h"

#include <QPointer>

#include <utility>

GpibQueue::GpibQueue() : worker_(std::make_unique<GpibWorker>()) {}

GpibQueue::~GpibQueue() {
    // Joins after the posted calls; the QObject part then drops the Done
    // calls still queued for this object.
    worker_.reset();
}

void GpibQueue::post(Job job, QObject* context, Done done) {
    ++pending_;
    // The count is kept through this queue, so a context that is gone never
    // leaves a call counted.
    worker_->post(std::move(job), this,
                  [this, target = QPointer<QObject>(context), hasContext = context != nullptr,
                   done = std::move(done)](const QByteArray& result) {
                      --pending_;
                      if (done && (!hasContext || target))
                          done(result);
                  });
}
