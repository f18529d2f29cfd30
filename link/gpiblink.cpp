#include "gpiblink.h"

#include "crossthread.h"
#include "gpibqueue.h"
#include "linktext.h"

#include <QPointer>

#include <utility>

GpibLink::GpibLink(GpibQueue& queue, QObject* parent)
    : Link(parent), queue_(queue), device_([this](const QString& line) {
          // Written on the worker: the lines belong to the GUI thread, where
          // they arrive before the Done of their call.
          postToThreadOf(this, [this, line] { emit diagnostic(line); });
      }) {}

void GpibLink::setDevice(std::int32_t ioType, std::int32_t address, const QString& name) {
    ioType_ = ioType;
    address_ = address;
    name_ = name;
}

QString GpibLink::name() const {
    return gpibDeviceText(ioType_, address_, name_);
}

QString GpibLink::pollingText(double) const {
    if (!device_.libraryLoaded())
        return noGpibDriverText();
    return gpibPollingText(ioType_, address_, name_);
}

QString GpibLink::idleText() const {
    return device_.libraryLoaded() ? name() + " \u00b7 disconnected" : noGpibDriverText();
}

bool GpibLink::open(QString* whyNot) {
    // Without the driver no call would reach the device: the link is not
    // usable, and must not say it is.
    if (!device_.libraryLoaded()) {
        if (whyNot)
            *whyNot = noGpibDriverText();
        return false;
    }
    post(
        [ioType = ioType_, address = address_, name = name_](GpibDevice& device) {
            device.open(address, ioType, name);
            return QByteArray();
        },
        this, [this](const QByteArray&) { emit openDone(); });
    opened_ = true;
    return true;
}

void GpibLink::release() {
    post([](GpibDevice& device) {
        device.clearAndGoToLocal();
        return QByteArray();
    });
}

void GpibLink::close() {
    opened_ = false;
    post([](GpibDevice& device) {
        device.forget();
        return QByteArray();
    });
}

bool GpibLink::busy() const {
    return queue_.pending() > 0;
}

void GpibLink::send(const QByteArray& command) {
    post([command](GpibDevice& device) {
        device.write(command);
        return QByteArray();
    });
}

void GpibLink::ask(const QByteArray& query, QObject* context, AnswerHandler done, int) {
    // The driver's own time-out (3 s) bounds the read.
    post(
        [query](GpibDevice& device) {
            device.write(query);
            return device.read();
        },
        context,
        [done = std::move(done)](const QByteArray& answer) {
            if (answer.isEmpty())
                done({LinkAnswer::Outcome::TimedOut, {}});
            else
                done({LinkAnswer::Outcome::Answered, answer});
        });
}

void GpibLink::post(std::function<QByteArray(GpibDevice& device)> call, QObject* context,
                    std::function<void(const QByteArray& result)> done) {
    GpibDevice* device = &device_;
    queue_.post([device, call = std::move(call)] { return call(*device); }, context,
                std::move(done));
}
