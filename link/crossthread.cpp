#include "crossthread.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace {

std::mutex handOver;

} // namespace

void postToThreadOf(QObject* context, std::function<void()> call) {
    // Held until Qt has queued the call and dropped its own reference to it,
    // so the receiver cannot run or destroy the call before that.
    const std::lock_guard<std::mutex> posting(handOver);
    QMetaObject::invokeMethod(
        context,
        [call = std::move(call)] {
            { const std::lock_guard<std::mutex> received(handOver); }
            call();
        },
        Qt::QueuedConnection);
}
