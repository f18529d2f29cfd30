#include "seriallink.h"

#include "clock.h"
#include "comport.h"
#include "linktext.h"
#include "portnames.h"
#include "portproblem.h"

#include <QCoreApplication>

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// Where a port's path leads now; empty when nothing is there.
QString deviceBehind(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

SerialLink::SerialLink(std::int32_t portNumber, QObject* parent)
    : SerialLink(portNumber, systemClock(), parent) {}

SerialLink::SerialLink(std::int32_t portNumber, const Clock& clock, QObject* parent)
    : Link(parent), port_(new ComPort(this)), matcher_(clock) {
    port_->setPort(portNumber);
    port_->setBaudrate(19200);
    port_->setLineEnd("\r\n");
    port_->setLineMode(true);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, [this] { wake(); });
    // Errors inside a data handler are the port component's to drop.
    port_->setOnDataAvailable([this](ComPort*) { lineReceived(); });
    port_->setOnError([this](ComPort*, std::uint32_t error) { portError(error); });
}

SerialLink::~SerialLink() {
    // No answer may reach a half-destroyed link.
    port_->setOnDataAvailable({});
    port_->setOnError({});
}

QString SerialLink::name() const {
    return QStringLiteral("COM%1").arg(port_->port());
}

QString SerialLink::path() const {
    return tezPortDevicePath(port_->port());
}

QString SerialLink::pollingText(double cycleSeconds) const {
    // The link's target, so the status bar names the adapter (or server).
    // Resolving it costs system calls, and the port stays on the device it
    // opened until it opens again: once an opening is enough.
    if (shownTarget_.isEmpty()) {
        const QString device = QFileInfo(path()).canonicalFilePath();
        shownTarget_ = device.isEmpty() ? tezPortShownTarget(port_->port()) : device;
    }
    return serialPollingText(QString::number(port_->port()), shownTarget_, cycleSeconds);
}

QString SerialLink::idleText() const {
    const QString shown = tezPortShownTarget(port_->port());
    if (port_->open())
        return name() + ' ' + shown + " \u00b7 disconnected";
    return name() + ": not open (" + shown + ")";
}

bool SerialLink::open(QString* whyNot) {
    if (port_->open())
        return true;
    shownTarget_.clear();
    const QString device = path();
    // A device that is not there is not tried: the open would only fail.
    if (portPathProblem(device).isEmpty()) {
        try {
            port_->setOpen(true);
            if (!port_->open()) {
                // A network port's connection under way: waited for as for
                // a device that is not there yet.
                waitingHelps_ = true;
                if (whyNot)
                    *whyNot = port_->openingText();
                return false;
            }
            const QString note = port_->takeOpenNote();
            if (!note.isEmpty())
                emit deviceChanged(name() + ": " + note);
            if (!firstOnOpen_.isEmpty())
                port_->sendStr(std::exchange(firstOnOpen_, QByteArray()));
            return true;
        } catch (const NetPortError& e) {
            waitingHelps_ = e.waitingHelps();
            if (whyNot)
                *whyNot = e.reason();
            return false;
        } catch (const ComPortError&) {
            // Looked into below.
        }
    }
    const PortProblem problem =
        describePortProblem(device, examinePort(device, QCoreApplication::applicationPid()));
    waitingHelps_ = problem.waitingHelps;
    if (whyNot)
        *whyNot = problem.text;
    return false;
}

bool SerialLink::isOpen() const {
    return port_->open();
}

void SerialLink::close() {
    overlongBytes_ = 0;
    finish({LinkAnswer::Outcome::Lost, {}});
    endQueue();
    matcher_.reset();
    port_->setOpen(false);
}

QString SerialLink::openedDevice() const {
    return port_->openedDevice();
}

void SerialLink::sendLine(const QByteArray& command) {
    // A line written after a hang-up would vanish and the caller would go on
    // as if the source had taken it.
    if (port_->hungUp())
        throw ComPortError(QStringLiteral("%1 has hung up").arg(name()).toStdString());
    if (queue_.empty()) {
        port_->sendStr(command);
        return;
    }
    queue_.push_back(Turn{command, false, 0, {}});
}

void SerialLink::sendLineFirst(const QByteArray& command) {
    if (port_->hungUp())
        throw ComPortError(QStringLiteral("%1 has hung up").arg(name()).toStdString());
    port_->sendStr(command);
}

void SerialLink::askLine(const QByteArray& query, QObject* context, AnswerHandler done,
                         int timeoutMs) {
    if (port_->hungUp())
        throw ComPortError(QStringLiteral("%1 has hung up").arg(name()).toStdString());
    queue_.push_back(
        Turn{query, true, timeoutMs, Waiter{context, context != nullptr, std::move(done)}});
    sendDue();
}

void SerialLink::askLineWhenFree(const QByteArray& query, QObject* context, AnswerHandler done,
                                 int timeoutMs, std::int64_t deadlineMs) {
    if (port_->hungUp())
        throw ComPortError(QStringLiteral("%1 has hung up").arg(name()).toStdString());
    queue_.push_back(Turn{query, true, timeoutMs,
                          Waiter{context, context != nullptr, std::move(done)}, false, deadlineMs});
    sendDue();
}

void SerialLink::sendDue() {
    while (!queue_.empty()) {
        Turn& next = queue_.front();
        if (next.query && next.waiter.hasContext && !next.waiter.context) {
            queue_.pop_front(); // nobody would hear the answer
            continue;
        }
        const std::int64_t now = matcher_.clock().monotonicMs();
        if (next.query && next.deadlineMs > 0 && now >= next.deadlineMs) {
            // Its deadline came while it waited for its turn: it goes not at
            // all, and nothing waits behind it in vain.
            Waiter waiter = std::move(next.waiter);
            queue_.pop_front();
            if (!waiter.hasContext || waiter.context)
                waiter.done({LinkAnswer::Outcome::NotSent, {}});
            continue;
        }
        if (next.query && (waiting() || !matcher_.maySend(next.paced)))
            break;
        // Out of the line before the write: a hang-up reported during the
        // write ends the line.
        Turn turn = std::move(next);
        queue_.pop_front();
        try {
            port_->sendStr(turn.bytes);
        } catch (const ComPortError&) {
            queue_.push_front(std::move(turn));
            throw;
        }
        if (!turn.query)
            continue;
        // The time-out counts from the write: a short query leaves at once.
        // A deadline ends it sooner.
        int timeoutMs = turn.timeoutMs;
        if (turn.deadlineMs > 0)
            timeoutMs = static_cast<int>(std::min<std::int64_t>(
                timeoutMs > 0 ? timeoutMs : DEFAULT_TIMEOUT_MS, turn.deadlineMs - now));
        matcher_.querySent(timeoutMs, turn.paced);
        waiter_ = std::move(turn.waiter);
    }
    armWake();
}

void SerialLink::armWake() {
    const Clock& clock = matcher_.clock();
    if (waiting())
        wake_.start(static_cast<int>(
            std::max<std::int64_t>(0, matcher_.deadlineMs() + 1 - clock.monotonicMs())));
    else if (!queue_.empty()) {
        const Turn& next = queue_.front();
        int waitMs = msUntil(matcher_.nextSendAtUs(next.paced), clock);
        // A query's deadline ends its wait for a turn sooner.
        if (next.query && next.deadlineMs > 0)
            waitMs = std::min<int>(waitMs, static_cast<int>(std::max<std::int64_t>(
                                               0, next.deadlineMs - clock.monotonicMs())));
        wake_.start(waitMs);
    } else
        wake_.stop();
}

void SerialLink::wake() {
    if (waiting() && matcher_.timeOutDue()) {
        matcher_.timedOut();
        finish({LinkAnswer::Outcome::TimedOut, {}});
        followMovedLink();
        if (!port_->open())
            return;
    }
    try {
        sendDue();
    } catch (const ComPortError&) {
        // The port went away between turns: nobody waits in vain.
        finish({LinkAnswer::Outcome::Lost, {}});
        endQueue();
        matcher_.reset();
    }
}

void SerialLink::followMovedLink() {
    // Looked at only after a time-out: a device that answers is kept.
    const QString now = deviceBehind(path());
    const QString before = port_->openedDevice();
    if (!port_->open() || now.isEmpty() || now == before)
        return;
    port_->setOpen(false);
    shownTarget_.clear();
    // Nothing the old device might still send can reach the new one.
    matcher_.reset();
    try {
        port_->setOpen(true);
    } catch (const ComPortError& e) {
        lose(QStringLiteral("%1: %2 is gone and %3 cannot be opened (%4)")
                 .arg(name(), before, now, QString::fromLocal8Bit(e.what())));
        return;
    }
    emit deviceChanged(QStringLiteral("%1: now %2 (was %3) - reopened").arg(name(), now, before));
}

void SerialLink::lose(const QString& why) {
    overlongBytes_ = 0;
    finish({LinkAnswer::Outcome::Lost, {}});
    endQueue();
    matcher_.reset();
    emit hungUp(why);
}

void SerialLink::lineReceived() {
    const QByteArray line = port_->receiveStr();
    // The port hands an overlong line over in pieces without the line end;
    // every piece up to and with the one that ends it is dropped unread.
    const bool ended = line.endsWith(port_->lineEnd());
    if (!ended || overlongBytes_ > 0) {
        dropOverlong(line.size(), ended);
        return;
    }
    const bool wasWaiting = waiting();
    if (matcher_.lineArrived() == AnswerMatcher::LineIs::Answer && wasWaiting) {
        finish({LinkAnswer::Outcome::Answered, line});
    } else {
        // Late: its query is given up, and the line is nobody's answer.
        finish({LinkAnswer::Outcome::TimedOut, {}});
        emit lineArrived(line);
    }
    if (port_->open())
        wake();
}

void SerialLink::dropOverlong(qsizetype bytes, bool ended) {
    if (overlongBytes_ == 0) {
        emit lineDropped(QStringLiteral("%1: a line longer than %2 bytes without a line end - "
                                        "dropped up to its line end, not used")
                             .arg(name())
                             .arg(bytes));
    }
    overlongBytes_ += bytes;
    // As a stray: a waiting query's answer could be in it, so that query
    // is given up, and the line must be quiet before the next query goes.
    if (waiting()) {
        matcher_.spoiled();
        finish({LinkAnswer::Outcome::TimedOut, {}});
    } else {
        matcher_.lineArrived();
    }
    if (ended) {
        emit lineDropped(QStringLiteral("%1: the overlong line ended after %2 bytes - dropped")
                             .arg(name())
                             .arg(overlongBytes_));
        overlongBytes_ = 0;
    }
    if (port_->open())
        wake();
}

void SerialLink::portError(std::uint32_t error) {
    if ((error & ComPort::CE_HANGUP) == 0)
        return;
    const QString reason = port_->hangUpReason();
    lose(reason.isEmpty() ? QStringLiteral("%1 hung up").arg(name()) : name() + ": " + reason);
}

void SerialLink::endQueue() {
    std::deque<Turn> queue;
    queue.swap(queue_);
    for (Turn& turn : queue) {
        if (!turn.query || (turn.waiter.hasContext && !turn.waiter.context))
            continue;
        turn.waiter.done({LinkAnswer::Outcome::Lost, {}});
    }
}

void SerialLink::finish(LinkAnswer answer) {
    if (!waiting())
        return;
    // Taken out first: Done may ask the next query.
    Waiter waiter = std::move(waiter_);
    waiter_ = Waiter{};
    if (waiter.hasContext && !waiter.context)
        return;
    waiter.done(answer);
}
