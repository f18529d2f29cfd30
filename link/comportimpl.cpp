#include "comportimpl.h"

#include "netportaddress.h"
#include "portnames.h"

#include <QFileInfo>

#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// How often modem lines and error counters are looked at while a handler
// listens for them; the drivers offer no notification for either.
constexpr int lineWatchMs = 15;
// Longest wait between two looks at a transmission that has not drained.
constexpr int drainPollMaxMs = 50;
// The least time between two connections to a network port's server.
constexpr int NET_RETRY_MS = 500;

ComPortError cannotOpen(const QString& path) {
    return ComPortError(("Cannot open port '" + path + "'").toLocal8Bit().toStdString());
}

bool readModem(int fd, int& bits) {
    return ioctl(fd, TIOCMGET, &bits) == 0;
}

bool readCounters(int fd, TezLineCounters& counters) {
    serial_icounter_struct raw{};
    if (ioctl(fd, TIOCGICOUNT, &raw) != 0)
        return false;
    counters = {raw.frame, raw.overrun, raw.parity, raw.brk, raw.buf_overrun};
    return true;
}

} // namespace

// Marks a call out of one of QSerialPort's signals, for as long as the
// component lives.
class ComPort::Impl::SerialCall {
public:
    explicit SerialCall(Impl* d) : d_(d), token_(d->context.get()) { ++d_->serialCallDepth; }
    ~SerialCall() {
        if (token_)
            --d_->serialCallDepth;
    }
    SerialCall(const SerialCall&) = delete;
    SerialCall& operator=(const SerialCall&) = delete;

private:
    Impl* d_;
    QPointer<QObject> token_;
};

ComPort::Impl::Impl(ComPort* owner) : Q(owner), flow(owner), context(std::make_unique<QObject>()) {
    drainTimer = new QTimer(context.get());
    drainTimer->setSingleShot(true);
    drainTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(drainTimer, &QTimer::timeout, context.get(), [this] { checkDrained(); });
    lineWatchTimer = new QTimer(context.get());
    lineWatchTimer->setInterval(lineWatchMs);
    QObject::connect(lineWatchTimer, &QTimer::timeout, context.get(), [this] { lineWatchTick(); });
}

ComPort::Impl::~Impl() {
    destroying = true;
    closePort();
}

bool ComPort::Impl::bufferedMode() const {
    return lineMode || thresholdUse || rxTimeout > 0;
}

std::size_t ComPort::Impl::rxBound() const {
    const std::size_t amount =
        thresholdUse && thresholdAmount > 0 ? static_cast<std::size_t>(thresholdAmount) : 0;
    return std::max<std::size_t>(RX_LIMIT, amount);
}

void ComPort::Impl::checkModeLimits(bool lineOn, const QByteArray& end, bool thresholdOn,
                                    std::int32_t amount) const {
    // Either offer loop would never advance.
    if (lineOn && end.isEmpty())
        throw ComPortError("LineEnd must not be empty in line mode");
    if (thresholdOn && amount < 1)
        throw ComPortError("RxThresholdAmount must be at least 1 in threshold mode");
}

TezLineSettings ComPort::Impl::lineSettings() const {
    return {baudrate, byteSize, parity, stopBits, flow.flags()};
}

void ComPort::Impl::applyLineSettings() {
    if (net) {
        net->applySettings(lineSettings());
        return;
    }
    // One termios write from the flags word: QSerialPort's setters know no
    // DTR/RTS control modes, and its own settings stay as open left them.
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        tezApplyLineSettings(t, lineSettings());
        tcsetattr(fd, TCSANOW, &t);
    }
    // Ports without modem lines (a pty) refuse these; nothing to do then.
    TezModemLines lines = tezModemLinesFor(flow.flags());
    if (lines.raise)
        ioctl(fd, TIOCMBIS, &lines.raise);
    if (lines.drop)
        ioctl(fd, TIOCMBIC, &lines.drop);
}

void ComPort::Impl::post(std::uint64_t gen, std::function<void()> call, bool evenClosed) {
    QMetaObject::invokeMethod(
        context.get(),
        [this, gen, evenClosed, call = std::move(call)] {
            if (gen == generation && (isOpen || evenClosed))
                call();
        },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------ open and close

void ComPort::Impl::openPort() {
    checkModeLimits(lineMode, lineEnd, thresholdUse, thresholdAmount);
    const QString path = tezPortDevicePath(port);
    const QString target = tezPortNetworkTarget(port);
    if (!target.isEmpty()) {
        QString why;
        const std::optional<NetPortAddress> address = parseNetPortUrl(target, &why);
        if (!address) {
            cancelConnecting();
            throw NetPortError(path, why, false);
        }
        openNetwork(path, *address);
        return;
    }
    cancelConnecting();
    auto* opened = new QSerialPort;
    opened->setPortName(path);
    // Qt reads no further ahead than this while a handler holds on to data.
    opened->setReadBufferSize(RX_LIMIT);
    // QSerialPort's lock file and TIOCEXCL keep other users out but not root;
    // flock keeps out every copy of this program, root or not, and is what
    // the port list probes.
    if (!opened->open(QIODevice::ReadWrite) || !isatty(opened->handle()) ||
        flock(opened->handle(), LOCK_EX | LOCK_NB) != 0) {
        delete opened;
        throw cannotOpen(path);
    }
    serial = opened;
    device = opened;
    fd = opened->handle();
    openedDevice = QFileInfo(path).canonicalFilePath();
    applyLineSettings();
    const std::uint64_t gen = this->opened();
    QObject::connect(serial, &QSerialPort::errorOccurred, context.get(),
                     [this, gen](QSerialPort::SerialPortError error) { serialError(gen, error); });
}

void ComPort::Impl::openNetwork(const QString& path, const NetPortAddress& address) {
    if (connecting && connecting->address() != address)
        cancelConnecting();
    if (netLastAddress != address)
        netLastFailure.clear();
    netLastAddress = address;
    if (!connecting) {
        // A caller that tries again at once is told the last failure until
        // the next try is due: a server is not asked many times a second.
        if (!netLastFailure.isEmpty() && !netRetry.hasExpired())
            throw NetPortError(path, netLastFailure, netLastWaitingHelps);
        // Started here and taken by a later open: the caller's open reports
        // the port as not open yet, as for a device that is not there.
        connecting =
            std::make_unique<NetPort>(address, lineSettings(), (portOptions & EventError) != 0);
        connecting->start(reuseFor == address ? reuse : NetPort::Endpoint{});
        netRetry.setRemainingTime(NET_RETRY_MS);
        return;
    }
    if (connecting->state() == NetPort::State::Failed) {
        const std::unique_ptr<NetPort> failed = std::move(connecting);
        netLastFailure = failed->failure();
        netLastWaitingHelps = failed->waitingHelps();
        if (failed->endedWithoutClose()) {
            reuseFor = address;
            reuse = failed->localEnd();
        }
        throw NetPortError(path, netLastFailure, netLastWaitingHelps);
    }
    if (connecting->state() != NetPort::State::Ready)
        return;
    net = connecting.release();
    device = net;
    fd = net->socketHandle();
    openedDevice = address.url();
    netLastFailure.clear();
    reuseFor = {};
    reuse = {};
    // What changed while it connected.
    applyLineSettings();
    const std::uint64_t gen = opened();
    QObject::connect(net, &NetPort::hungUp, context.get(),
                     [this, gen](const QString& reason) { transportHungUp(gen, reason); });
    QObject::connect(
        net, &NetPort::modemStatusChanged, context.get(),
        [this, gen](int status, int changed) { netModemStatus(gen, status, changed); });
    QObject::connect(net, &NetPort::lineErrorsReported, context.get(),
                     [this, gen](std::uint32_t flags) {
                         if (gen == generation && isOpen && (portOptions & EventError))
                             reportError(flags);
                     });
    // The lines as the server reported them during the open.
    if (net->modemStatus() > 0)
        netModemStatus(gen, net->modemStatus(), net->modemStatus());
}

void ComPort::Impl::cancelConnecting() {
    connecting.reset();
}

std::uint64_t ComPort::Impl::opened() {
    const std::uint64_t gen = ++generation;
    hungUp = false;
    hangUpReason.clear();
    rcvBuffer.clear();
    rxCount = 0;
    rxLimitReported = false;
    offerAgain = false;
    txQueue.clear();
    inFlight.clear();
    inFlightBytes = 0;
    modemReported = false;
    QObject::connect(device, &QIODevice::readyRead, context.get(), [this, gen] { readyRead(gen); });
    // Drain checks run from the event loop, never inside a Send. This only
    // fires for what the transport had to hold back (see startWrite).
    QObject::connect(device, &QIODevice::bytesWritten, context.get(), [this] {
        if (drainTimer->isActive())
            drainTimer->start(0);
    });
    isOpen = true;
    startLineWatch();
    return gen;
}

void ComPort::Impl::closePort() {
    cancelConnecting();
    if (!isOpen)
        return;
    // The buffered modes hand over what is on offer one last time; a partial
    // line is never on offer and is dropped.
    if (!destroying && bufferedMode() && onDataAvailable && rxCount > 0) {
        const QPointer<QObject> token(context.get());
        const std::uint64_t gen = generation;
        callDataHandler(false);
        if (!token || gen != generation || !isOpen)
            return;
    }
    retireSerial();
    isOpen = false;
    rcvBuffer.clear();
    rxCount = 0;
    // A chunk cut off by the close is never reported, and what was queued
    // behind it would go to whatever device the next opening finds.
    txQueue.clear();
    inFlight.clear();
    inFlightBytes = 0;
    drainTimer->stop();
    lineWatchTimer->stop();
    if (timeoutTimer)
        timeoutTimer->stop();
}

void ComPort::Impl::retireSerial() {
    QIODevice* old = std::exchange(device, nullptr);
    QSerialPort* oldSerial = std::exchange(serial, nullptr);
    net = nullptr;
    fd = -1;
    if (!old)
        return;
    QObject::disconnect(old, nullptr, context.get(), nullptr);
    // Unsent output would make the close wait for it (on a real UART under
    // handshake, for ever): it goes, as the port goes.
    if (oldSerial)
        oldSerial->clear(QSerialPort::Output);
    old->close();
    if (serialCallDepth > 0)
        old->deleteLater();
    else
        delete old;
}

void ComPort::Impl::serialError(std::uint64_t gen, QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // The line has hung up (a read of 0 bytes after a readable wake-up is
    // QSerialPort's ReadError). Qt would report it again on every turn of the
    // event loop while the port stays open, so it is closed at once.
    transportHungUp(gen, {});
}

void ComPort::Impl::transportHungUp(std::uint64_t gen, const QString& reason) {
    if (gen != generation || !isOpen)
        return;
    if (net && net->endedWithoutClose()) {
        reuseFor = net->address();
        reuse = net->localEnd();
    }
    SerialCall call(this);
    const QPointer<QObject> token(context.get());
    hungUp = true;
    hangUpReason = reason;
    closePort();
    if (!token)
        return;
    if (isOpen) // the final hand-over's handler reopened it
        return;
    post(
        gen, [this] { reportError(CE_HANGUP); }, true);
}

// ------------------------------------------------------------------ receive

void ComPort::Impl::readyRead(std::uint64_t gen) {
    SerialCall call(this);
    const QPointer<QObject> token(context.get());
    // An answer usually means the query has gone: a look now spares the
    // drain timer its wake-up.
    if (drainTimer->isActive()) {
        checkDrained();
        if (!token)
            return;
    }
    // Read in pieces through one buffer: an answer arrives every tick, and
    // an array of its own for each would cost more than the answer's work.
    char chunk[4096];
    while (token && gen == generation && isOpen && device->bytesAvailable() > 0) {
        const qint64 n = device->read(chunk, sizeof chunk);
        if (n <= 0)
            return;
        if (!ingest(gen, chunk, static_cast<std::size_t>(n)))
            return;
    }
}

bool ComPort::Impl::ingest(std::uint64_t gen, const char* data, std::size_t len) {
    while (len > 0) {
        // Nobody to hand the bytes to: they are lost, as with a purged queue.
        if (!onDataAvailable)
            return true;
        const auto room = [this] { return rxBound() - std::min(rxBound(), rcvBuffer.unread()); };
        if (room() == 0) {
            if (!offerOverLimit(gen))
                return false;
            // What the handler leaves stays; what does not fit beside it is lost.
            if (room() == 0)
                return true;
        }
        const std::size_t n = std::min(len, room());
        std::memcpy(rcvBuffer.reserve(n), data, n);
        rcvBuffer.commit(n);
        data += n;
        len -= n;
        if (rxTimeout > 0) {
            rxCount = static_cast<std::uint32_t>(rcvBuffer.unread());
            if (timeoutTimer)
                timeoutTimer->start(); // the quiet gap counts from the last bytes
            continue;
        }
        if (!offerReceived(gen))
            return false;
    }
    return true;
}

bool ComPort::Impl::hasOffer() {
    if (lineMode) {
        if (rcvBuffer.lineBytes() == 0) {
            if (!rcvBuffer.findLineEnd(lineEnd))
                return false;
            rxLimitReported = false;
        }
        rxCount = static_cast<std::uint32_t>(rcvBuffer.lineBytes());
        return true;
    }
    if (thresholdUse) {
        if (thresholdAmount < 1 || rcvBuffer.unread() < static_cast<std::size_t>(thresholdAmount))
            return false;
        rxCount = static_cast<std::uint32_t>(thresholdAmount);
        return true;
    }
    if (rxTimeout > 0 || rcvBuffer.unread() == 0)
        return false;
    rxCount = static_cast<std::uint32_t>(rcvBuffer.unread());
    return true;
}

bool ComPort::Impl::offerReceived(std::uint64_t gen) {
    if (offering) {
        // A handler further up is still running (it entered an event loop):
        // its offer loop takes these bytes when it returns.
        offerAgain = true;
        return true;
    }
    const QPointer<QObject> token(context.get());
    offering = true;
    do {
        offerAgain = false;
        while (hasOffer()) {
            const std::size_t before = rcvBuffer.unread();
            if (!callDataHandler(true))
                return false;
            // The handler may have closed the port, removed itself or switched
            // the mode; a new mode applies from the next bytes.
            if (gen != generation || !isOpen || !onDataAvailable) {
                offering = false;
                return gen == generation && isOpen;
            }
            if (rcvBuffer.unread() == before) {
                // A handler that took nothing is offered the bytes again,
                // after the events that are waiting, so the GUI thread does
                // not lock up.
                offering = false;
                post(gen, [this, gen] { offerReceived(gen); });
                return true;
            }
            if (!lineMode)
                rxLimitReported = false;
        }
    } while (offerAgain);
    offering = false;
    return token && gen == generation && isOpen;
}

bool ComPort::Impl::offerOverLimit(std::uint64_t gen) {
    reportRxLimit();
    if (!lineMode && rxTimeout <= 0)
        return true;
    // The overlong line or the endless burst goes as it stands.
    if (timeoutTimer)
        timeoutTimer->stop();
    const QPointer<QObject> token(context.get());
    while (rcvBuffer.unread() > 0) {
        const std::size_t before = rcvBuffer.unread();
        rxCount = static_cast<std::uint32_t>(before);
        if (!callDataHandler(true))
            return false;
        if (!token || gen != generation || !isOpen)
            return false;
        if (!onDataAvailable || rcvBuffer.unread() == before)
            break;
    }
    rxCount = 0;
    return true;
}

void ComPort::Impl::reportRxLimit() {
    if (rxLimitReported)
        return;
    rxLimitReported = true;
    post(generation, [this] { reportError(CE_RXLIMIT); });
}

bool ComPort::Impl::callDataHandler(bool synchronous) {
    NotifyEvent handler = onDataAvailable;
    if (!handler)
        return true;
    const QPointer<QObject> token(context.get());
    const bool completed = guard([&] { handler(Q); });
    if (!token)
        return false;
    if (!completed && synchronous) {
        // The handler failed on this offer: drop it rather than offer it
        // again and again to a handler that keeps failing.
        rcvBuffer.take(nullptr, rxCount);
        rxCount = 0;
    }
    return true;
}

void ComPort::Impl::postDataAvailable() {
    post(generation, [this] { callDataHandler(false); });
}

void ComPort::Impl::setTimerEnabled(bool enabled) {
    if (!timeoutTimer)
        return;
    if (enabled)
        timeoutTimer->start();
    else
        timeoutTimer->stop();
}

void ComPort::Impl::timeoutTimerTick() {
    setTimerEnabled(false);
    if (!isOpen || rxCount == 0)
        return;
    rxLimitReported = false;
    callDataHandler(false);
}

// ----------------------------------------------------------------- transmit

void ComPort::Impl::startWrite(const char* data, std::int32_t len) {
    inFlight.push_back(len);
    inFlightBytes += len;
    if (net) {
        // NetPort writes straight to its socket in the same way.
        net->write(data, len);
        return;
    }
    // Straight to the driver while QSerialPort holds nothing back: its own
    // write switches a write notifier on and off around every chunk, three
    // more turns of the event loop for each poll of the source. What the
    // driver does not take now (a full queue, an error) goes through
    // QSerialPort, in order, and so do its error reports.
    qint64 done = 0;
    if (serial->bytesToWrite() == 0) {
        while (done < len) {
            const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(len - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    if (done < len)
        serial->write(data + done, len - done);
}

bool ComPort::Impl::drainHeard() const {
    return onSendProgress || onDataSent || txQueue.count() > 0;
}

void ComPort::Impl::watchDrain() {
    // The answer to a query usually comes first and takes the look (see
    // readyRead); otherwise this looks when the line should be done.
    if (!inFlight.empty() && drainHeard() && !drainTimer->isActive())
        drainTimer->start(drainWaitMs(inFlightBytes));
}

void ComPort::Impl::forgetUnheardInFlight() {
    // Nobody is to hear that these have gone and nothing waits behind them:
    // new bytes need not wait either (the driver keeps them in order). The
    // polling of a source then costs no drain check at all.
    if (drainHeard())
        return;
    inFlight.clear();
    inFlightBytes = 0;
    drainTimer->stop();
}

int ComPort::Impl::queuedInDriver() const {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0)
        queued = 0;
    return queued;
}

int ComPort::Impl::drainWaitMs(qint64 bytes) const {
    // About when the line should have sent them: ten bit times a byte.
    const qint64 rate = baudrate > 0 ? baudrate : 9600;
    return static_cast<int>(std::clamp<qint64>(bytes * 10 * 1000 / rate, 1, drainPollMaxMs));
}

void ComPort::Impl::checkDrained() {
    if (!isOpen || inFlight.empty())
        return;
    // Linux reports no "transmit empty": what QSerialPort still holds plus
    // what the driver's output queue holds has not gone yet.
    const qint64 pending = device->bytesToWrite() + queuedInDriver();
    qint64 drained = inFlightBytes - pending;
    const std::uint64_t gen = generation;
    while (!inFlight.empty() && drained >= inFlight.front()) {
        drained -= inFlight.front();
        if (!chunkDrained(gen))
            return;
    }
    if (inFlight.empty())
        return;
    // Look again about when the line should have sent what is left.
    if (drainHeard())
        drainTimer->start(drainWaitMs(pending));
}

bool ComPort::Impl::chunkDrained(std::uint64_t gen) {
    const std::int32_t count = inFlight.front();
    // The chunk still counts as in flight while the progress handler runs, so
    // a Send from inside it queues behind.
    if (onSendProgress) {
        PortSendProgressEvent handler = onSendProgress;
        const QPointer<QObject> token(context.get());
        guard([&] { handler(Q, count); });
        if (!token)
            return false;
    }
    if (gen != generation || !isOpen || inFlight.empty())
        return false;
    inFlight.pop_front();
    inFlightBytes -= count;
    if (!inFlight.empty())
        return true;
    drainTimer->stop(); // nothing in flight: no wake-up to look
    const QByteArray chunk = txQueue.read(txBuffer);
    if (!chunk.isEmpty()) {
        startWrite(chunk.constData(), static_cast<std::int32_t>(chunk.size()));
        watchDrain();
        return false; // a new chunk is looked at on its own time
    }
    if (onDataSent) {
        NotifyEvent handler = onDataSent;
        const QPointer<QObject> token(context.get());
        guard([&] { handler(Q); });
        if (!token)
            return false;
    }
    return false;
}

// ------------------------------------------------------ modem lines, errors

void ComPort::Impl::reportError(std::uint32_t flags) {
    if (PortErrEvent handler = onError)
        guard([&] { handler(Q, flags); });
}

void ComPort::Impl::reportLine(bool cts, std::uint32_t status) {
    if (PortLineEvent handler = cts ? onCtsChanged : onDsrChanged)
        guard([&] { handler(Q, (status & (cts ? 0x10u : 0x20u)) != 0); });
}

void ComPort::Impl::netModemStatus(std::uint64_t gen, int status, int changed) {
    if (gen != generation || !isOpen)
        return;
    // As on a local port: the initial line states once, changes only when
    // asked for.
    const bool initial = !modemReported;
    modemReported = true;
    if (!initial && !(portOptions & EventCtsDsr))
        return;
    const auto s = static_cast<std::uint32_t>(status);
    const QPointer<QObject> token(context.get());
    if ((changed & 0x10) && (!initial || (s & 0x10)))
        reportLine(true, s);
    if (token && gen == generation && isOpen && (changed & 0x20) && (!initial || (s & 0x20)))
        reportLine(false, s);
}

void ComPort::Impl::startLineWatch() {
    // A pty answers both ioctls with ENOTTY: nothing to watch then.
    const bool modemKnown = readModem(fd, modemBits);
    const std::uint64_t gen = generation;
    // The initial line states are reported once.
    if (modemKnown && modemBits != 0) {
        const std::uint32_t status = tezWindowsModemStatus(modemBits);
        if (status & 0x10)
            post(gen, [this, status] { reportLine(true, status); });
        if (status & 0x20)
            post(gen, [this, status] { reportLine(false, status); });
    }
    const bool countersKnown = readCounters(fd, counters);
    watchModem = modemKnown && (portOptions & EventCtsDsr);
    watchErrors = countersKnown && (portOptions & EventError);
    if (watchModem || watchErrors)
        lineWatchTimer->start();
}

void ComPort::Impl::lineWatchTick() {
    if (!isOpen)
        return;
    const QPointer<QObject> token(context.get());
    const std::uint64_t gen = generation;
    const auto stillHere = [&] { return token && gen == generation && isOpen; };
    if (watchModem) {
        int now = 0;
        if (readModem(fd, now) && now != modemBits) {
            const int changed = now ^ modemBits;
            modemBits = now;
            const std::uint32_t status = tezWindowsModemStatus(now);
            if (changed & TIOCM_CTS)
                reportLine(true, status);
            if (stillHere() && (changed & TIOCM_DSR))
                reportLine(false, status);
        }
    }
    if (stillHere() && watchErrors) {
        TezLineCounters now;
        if (readCounters(fd, now)) {
            const std::uint32_t flags = tezLineErrorFlags(counters, now);
            counters = now;
            if (flags)
                reportError(flags);
        }
    }
}
