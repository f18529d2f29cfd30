#include "gpiblink.h"

#include "clock.h"
#include "crossthread.h"
#include "gpibqueue.h"
#include "linktext.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

GpibLink::GpibLink(GpibQueue& queue, QObject* parent) : GpibLink(queue, systemClock(), parent) {}

GpibLink::GpibLink(GpibQueue& queue, const Clock& clock, QObject* parent)
    : Link(parent), queue_(queue), clock_(clock), matcher_(clock),
      device_([this](const QString& line) {
          // Written on the worker: the lines belong to the GUI thread, where
          // they arrive before the Done of their call.
          postToThreadOf(this, [this, line] { emit diagnostic(line); });
      }) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, [this] { postDue(); });
}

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
    wake_.stop();
    // Queries waiting for their turn end as lost; the other calls (a release
    // before the close) still go, in their order.
    std::deque<Turn> turns;
    turns.swap(turns_);
    for (Turn& turn : turns) {
        if (turn.query)
            turn.lose();
        else
            turn.go();
    }
    post([](GpibDevice& device) {
        device.forget();
        return QByteArray();
    });
}

bool GpibLink::busy() const {
    return queue_.pending() > 0 || !turns_.empty();
}

void GpibLink::sendLine(const QByteArray& command) {
    post([command](GpibDevice& device) {
        device.write(command);
        return QByteArray();
    });
}

void GpibLink::askLine(const QByteArray& query, QObject* context, AnswerHandler done, int) {
    const QPointer<QObject> asker(context);
    const bool hasAsker = context != nullptr;
    const auto handler = std::make_shared<AnswerHandler>(std::move(done));
    const auto heard = [asker, hasAsker] { return !hasAsker || asker; };
    Turn turn;
    turn.query = true;
    turn.lose = [heard, handler] {
        if (heard())
            (*handler)({LinkAnswer::Outcome::Lost, {}});
    };
    turn.go = [this, query, heard, handler] {
        if (!heard())
            return; // nobody would hear the answer
        // Stamped on the worker as the query goes to the bus: the pause
        // counts from there, however long the call waited in the queue.
        const auto sentAt = std::make_shared<std::int64_t>(-1);
        matcher_.querySent(0);
        // The driver's own time-out (3 s) bounds the read.
        postNow(
            [query, sentAt, clock = &clock_](GpibDevice& device) {
                *sentAt = clock->monotonicUs();
                device.write(query);
                return device.read();
            },
            this,
            [this, sentAt, heard, handler](const QByteArray& answer) {
                matcher_.callEnded(*sentAt);
                // Whatever the handler does, the turns behind this one go on.
                const auto resume = qScopeGuard([this] { postDue(); });
                if (!heard())
                    return;
                if (answer.isEmpty())
                    (*handler)({LinkAnswer::Outcome::TimedOut, {}});
                else
                    (*handler)({LinkAnswer::Outcome::Answered, answer});
            });
    };
    turns_.push_back(std::move(turn));
    postDue();
}

void GpibLink::postDue() {
    while (!turns_.empty()) {
        if (turns_.front().query && !matcher_.maySend())
            break;
        Turn turn = std::move(turns_.front());
        turns_.pop_front();
        turn.go();
    }
    // While a query's call runs, its end posts what is due next.
    if (turns_.empty() || matcher_.waiting()) {
        wake_.stop();
        return;
    }
    wake_.start(msUntil(matcher_.nextSendAtUs(), clock_));
}

void GpibLink::post(std::function<QByteArray(GpibDevice& device)> call, QObject* context,
                    std::function<void(const QByteArray& result)> done) {
    if (turns_.empty()) {
        postNow(std::move(call), context, std::move(done));
        return;
    }
    // Behind a query that waits for its turn: the order stays as posted.
    const QPointer<QObject> owner(context);
    const bool hasOwner = context != nullptr;
    Turn turn;
    turn.go = [this, call, owner, hasOwner, done] {
        // The call runs even when its owner is gone; only its Done is dropped.
        if (hasOwner && !owner)
            postNow(call, nullptr, {});
        else
            postNow(call, owner.data(), done);
    };
    turns_.push_back(std::move(turn));
}

void GpibLink::postNow(std::function<QByteArray(GpibDevice& device)> call, QObject* context,
                       std::function<void(const QByteArray& result)> done) {
    GpibDevice* device = &device_;
    queue_.post([device, call = std::move(call)] { return call(*device); }, context,
                std::move(done));
}
