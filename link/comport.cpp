#include "comportimpl.h"

#include "portnames.h"
#include "serialtermios.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace {

ComPortError cannotOpen(const QString& path) {
    return ComPortError(("Cannot open port '" + path + "'").toLocal8Bit().toStdString());
}

// Held while a call is queued for the GUI thread and taken first by the
// call, so thread checkers see the hand-over that Qt's own (uninstrumented)
// queue lock makes. A global, so the call takes it before reading anything
// it captured.
std::mutex postedCallMutex;

void setFlagBits(std::int32_t& flags, std::int32_t bits, bool on) {
    if (on)
        flags |= bits;
    else
        flags &= ~bits;
}

} // namespace

// ---------------------------------------------------------------- flowCtrl

FlowCtrl::FlowCtrl(ComPort* comPort) : comPort_(comPort) {}

void FlowCtrl::setRxDsrSensivity(bool value) {
    if (value == rxDsrSensivity_)
        return;
    rxDsrSensivity_ = value;
    setFlagBits(flags_, TezFlowBits::dsrSensitivity, value);
    changeCommState();
}

void FlowCtrl::setRxDtrControl(DtrControl value) {
    if (value == rxDtrControl_)
        return;
    rxDtrControl_ = value;
    flags_ &= ~TezFlowBits::dtrControlMask;
    if (value == dtrEnable)
        flags_ |= TezFlowBits::dtrControlEnable;
    else if (value == dtrHandshake)
        flags_ |= TezFlowBits::dtrControlHandshake;
    changeCommState();
}

void FlowCtrl::setRxRtsControl(RtsControl value) {
    if (value == rxRtsControl_)
        return;
    rxRtsControl_ = value;
    flags_ &= ~TezFlowBits::rtsControlMask;
    flags_ |= static_cast<std::int32_t>(value) << 12;
    changeCommState();
}

void FlowCtrl::setTxContinueXoff(bool value) {
    if (value == txContinueXoff_)
        return;
    txContinueXoff_ = value;
    setFlagBits(flags_, TezFlowBits::txContinueOnXoff, value);
    changeCommState();
}

void FlowCtrl::setTxCtsFlow(bool value) {
    if (value == txCtsFlow_)
        return;
    txCtsFlow_ = value;
    setFlagBits(flags_, TezFlowBits::outxCtsFlow, value);
    changeCommState();
}

void FlowCtrl::setTxDsrFlow(bool value) {
    if (value == txDsrFlow_)
        return;
    txDsrFlow_ = value;
    setFlagBits(flags_, TezFlowBits::outxDsrFlow, value);
    changeCommState();
}

void FlowCtrl::setXonXoff(bool value) {
    if (value == xonOff_)
        return;
    xonOff_ = value;
    setFlagBits(flags_, TezFlowBits::xonXoff, value);
    changeCommState();
}

void FlowCtrl::changeCommState() {
    if (comPort_ && comPort_->d && comPort_->d->isOpen)
        comPort_->d->applyLineSettings();
}

// --------------------------------------------------------------- dispatcher

QEvent::Type TezComDispatcher::SyncEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TezComDispatcher::customEvent(QEvent* event) {
    // The event was made under syncMutex; taking it here also lets thread
    // checkers see that hand-over, which happens inside Qt.
    std::unique_lock<std::mutex> lock(owner_->syncMutex);
    if (event->type() != SyncEvent::eventType())
        return;
    const auto* e = static_cast<SyncEvent*>(event);
    const std::uint64_t gen = e->gen;
    const std::uint64_t id = e->id;
    lock.unlock();
    owner_->runSyncDelivery(gen, id);
}

// ---------------------------------------------------------------- the inside

ComPort::Impl::Impl(ComPort* owner)
    : Q(owner), flow(owner), dispatcher(std::make_unique<TezComDispatcher>(this)) {}

ComPort::Impl::~Impl() {
    destroying = true;
    closePort();
}

bool ComPort::Impl::bufferedMode() const {
    return lineMode || thresholdUse || rxTimeout > 0;
}

void ComPort::Impl::checkModeLimits(bool lineOn, const QByteArray& end, bool thresholdOn,
                                    std::int32_t amount) const {
    // Either loop of the receive thread would never advance.
    if (lineOn && end.isEmpty())
        throw ComPortError("LineEnd must not be empty in line mode");
    if (thresholdOn && amount < 1)
        throw ComPortError("RxThresholdAmount must be at least 1 in threshold mode");
}

void ComPort::Impl::applyLineSettings() {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        tezApplyLineSettings(t, {baudrate, byteSize, parity, stopBits, flow.flags()});
        tcsetattr(fd, TCSANOW, &t);
    }
    // Ports without modem lines (a pty) refuse these; nothing to do then.
    TezModemLines lines = tezModemLinesFor(flow.flags());
    if (lines.raise)
        ioctl(fd, TIOCMBIS, &lines.raise);
    if (lines.drop)
        ioctl(fd, TIOCMBIC, &lines.drop);
}

void ComPort::Impl::openPort() {
    {
        std::lock_guard<std::mutex> lock(rxMutex);
        checkModeLimits(lineMode, lineEnd, thresholdUse, thresholdAmount);
    }
    const QString path = tezPortDevicePath(port);
    const QByteArray native = QFile::encodeName(path);
    const int portFd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (portFd < 0)
        throw cannotOpen(path);
    // TIOCEXCL keeps other users out but not root; the lock keeps out every
    // copy of this program, root or not, and is what the port list probes.
    if (!isatty(portFd) || flock(portFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(portFd);
        throw cannotOpen(path);
    }
    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        ::close(portFd);
        throw cannotOpen(path);
    }
    ioctl(portFd, TIOCEXCL);
    fd = portFd;
    closeFd = stopFd;
    applyLineSettings();

    ++generation;
    closeFlag = false;
    deviceGone = false;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        syncClosing = false;
    }
    {
        std::lock_guard<std::mutex> lock(txMutex);
        txStop = false;
        txJobs.clear();
    }
    {
        std::lock_guard<std::mutex> lock(rxMutex);
        rcvBuffer.clear();
        rxCount = 0;
    }
    txQueue.clear();
    inFlight.clear();
    rxThread = std::thread(&Impl::receiveLoop, this, generation, fd, closeFd, port);
    txThread = std::thread(&Impl::transmitLoop, this, generation, fd, closeFd, port);
    isOpen = true;
}

void ComPort::Impl::closePort() {
    if (!isOpen)
        return;
    // The buffered modes hand over what is on offer one last time; a partial
    // line is never on offer and is dropped.
    if (!destroying && bufferedMode() && onDataAvailable) {
        bool offered;
        {
            std::lock_guard<std::mutex> lock(rxMutex);
            offered = rxCount > 0;
        }
        if (offered) {
            QPointer<TezComDispatcher> alive(dispatcher.get());
            callDataHandler(false);
            if (!alive || !isOpen)
                return;
        }
    }

    closeFlag = true;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        syncClosing = true;
    }
    syncCv.notify_all();
    {
        std::lock_guard<std::mutex> lock(txMutex);
        txStop = true;
    }
    txCv.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(closeFd, &one, sizeof one);
    // Unsent output would make a drain wait (and, on a real UART under
    // handshake, the final close too): it goes, as the port goes.
    tcflush(fd, TCOFLUSH);
    rxThread.join();
    txThread.join();

    ioctl(fd, TIOCNXCL);
    ::close(fd);
    ::close(closeFd);
    fd = closeFd = -1;
    isOpen = false;
    {
        std::lock_guard<std::mutex> lock(rxMutex);
        rcvBuffer.clear();
        rxCount = 0;
    }
    // A chunk cut off by the close is never reported, and what was queued
    // behind it would go to whatever device the next opening finds.
    txQueue.clear();
    inFlight.clear();
    {
        std::lock_guard<std::mutex> lock(txMutex);
        txJobs.clear();
    }
    if (timeoutTimer)
        timeoutTimer->stop();
}

void ComPort::Impl::post(std::uint64_t gen, std::function<void()> call) {
    std::lock_guard<std::mutex> lock(postedCallMutex);
    QMetaObject::invokeMethod(
        dispatcher.get(),
        [this, gen, call = std::move(call)] {
            { std::lock_guard<std::mutex> posted(postedCallMutex); }
            if (gen == generation && isOpen)
                call();
        },
        Qt::QueuedConnection);
}

void ComPort::Impl::postDataAvailable() {
    post(generation, [this] { callDataHandler(false); });
}

bool ComPort::Impl::callDataHandler(bool synchronous) {
    NotifyEvent handler = onDataAvailable;
    if (!handler)
        return true;
    QPointer<TezComDispatcher> alive(dispatcher.get());
    const bool completed = guard([&] { handler(Q); });
    if (!alive)
        return false;
    if (!completed && synchronous) {
        // The handler failed on this offer: drop it rather than offer it
        // again and again to a handler that keeps failing.
        std::lock_guard<std::mutex> lock(rxMutex);
        rcvBuffer.take(nullptr, rxCount);
        rxCount = 0;
    }
    return true;
}

bool ComPort::Impl::hasOffer() {
    if (lineMode) {
        if (rcvBuffer.lineBytes() == 0 && !rcvBuffer.findLineEnd(lineEnd))
            return false;
        rxCount = static_cast<std::uint32_t>(rcvBuffer.lineBytes());
        return true;
    }
    if (thresholdUse) {
        const std::int32_t amount = thresholdAmount;
        if (amount < 1 || rcvBuffer.unread() < static_cast<std::size_t>(amount))
            return false;
        rxCount = static_cast<std::uint32_t>(amount);
        return true;
    }
    if (rxTimeout > 0 || rcvBuffer.unread() == 0)
        return false;
    rxCount = static_cast<std::uint32_t>(rcvBuffer.unread());
    return true;
}

ComPort::Impl::Offers ComPort::Impl::offerReceived(std::uint64_t gen) {
    std::unique_lock<std::mutex> lock(rxMutex);
    while (hasOffer()) {
        const std::size_t before = rcvBuffer.unread();
        lock.unlock();
        if (!callDataHandler(true))
            return Offers::Gone;
        // The handler may have closed the port, removed itself or switched
        // the mode; a new mode applies from the next read.
        if (gen != generation || !isOpen || !onDataAvailable)
            return Offers::Done;
        lock.lock();
        if (rcvBuffer.unread() == before)
            return Offers::Stalled;
    }
    return Offers::Done;
}

void ComPort::Impl::runSyncDelivery(std::uint64_t gen, std::uint64_t id) {
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        if (syncClosing || gen != generation || id != syncPosted)
            return;
    }
    switch (offerReceived(gen)) {
    case Offers::Gone:
        return;
    case Offers::Stalled:
        // A handler that took nothing is offered the bytes again, after the
        // events that are waiting, so the GUI thread does not lock up.
        QCoreApplication::postEvent(dispatcher.get(), new TezComDispatcher::SyncEvent(gen, id));
        return;
    case Offers::Done:
        break;
    }
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        syncDone = std::max(syncDone, id);
    }
    syncCv.notify_all();
}

void ComPort::Impl::startWrite(const char* data, std::int32_t len) {
    inFlight.push_back(len);
    {
        std::lock_guard<std::mutex> lock(txMutex);
        txJobs.emplace_back(data, len);
    }
    txCv.notify_one();
}

void ComPort::Impl::internalDataSent(std::uint64_t gen) {
    if (inFlight.empty())
        return;
    const std::int32_t count = inFlight.front();
    // The chunk still counts as in flight while the progress handler runs, so
    // a Send from inside it queues behind.
    if (onSendProgress) {
        PortSendProgressEvent handler = onSendProgress;
        guard([&] { handler(Q, count); });
    }
    if (gen != generation || !isOpen || inFlight.empty())
        return;
    inFlight.pop_front();
    if (!inFlight.empty())
        return;
    const QByteArray chunk = txQueue.read(txBuffer);
    if (!chunk.isEmpty()) {
        startWrite(chunk.constData(), static_cast<std::int32_t>(chunk.size()));
    } else if (onDataSent) {
        NotifyEvent handler = onDataSent;
        guard([&] { handler(Q); });
    }
}

void ComPort::Impl::setTimerEnabled(bool enabled) {
    if (!timeoutTimer)
        return;
    if (enabled)
        timeoutTimer->start();
    else
        timeoutTimer->stop();
}

void ComPort::Impl::resetTimeoutTimer(std::uint64_t gen) {
    if (gen != generation || !isOpen || !timeoutTimer)
        return;
    timeoutTimer->start(); // restarts: the quiet gap counts from the last chunk
}

void ComPort::Impl::timeoutTimerTick() {
    setTimerEnabled(false);
    if (!isOpen)
        return;
    bool offered;
    {
        std::lock_guard<std::mutex> lock(rxMutex);
        offered = rxCount > 0;
    }
    if (offered)
        postDataAvailable();
}

// -------------------------------------------------------------- ComPort

ComPort::ComPort(QObject* owner) : QObject(owner), d(std::make_unique<Impl>(this)) {}

ComPort::~ComPort() {
    d->destroying = true;
    d->closePort();
}

std::int32_t ComPort::baudrate() const {
    return d->baudrate;
}

void ComPort::setBaudrate(std::int32_t value) {
    if (value == d->baudrate)
        return;
    d->baudrate = value;
    if (d->isOpen)
        d->applyLineSettings();
}

std::uint8_t ComPort::byteSize() const {
    return d->byteSize;
}

void ComPort::setByteSize(std::uint8_t value) {
    if (value == d->byteSize)
        return;
    d->byteSize = value;
    if (d->isOpen)
        d->applyLineSettings();
}

FlowCtrl& ComPort::flowCtrl() {
    return d->flow;
}

QByteArray ComPort::lineEnd() const {
    return d->lineEnd;
}

void ComPort::setLineEnd(const QByteArray& value) {
    if (d->isOpen)
        d->checkModeLimits(d->lineMode, value, false, 0);
    std::lock_guard<std::mutex> lock(d->rxMutex);
    d->lineEnd = value;
}

bool ComPort::lineMode() const {
    return d->lineMode;
}

void ComPort::setLineMode(bool value) {
    if (value == d->lineMode)
        return;
    if (value && d->isOpen)
        d->checkModeLimits(true, d->lineEnd, false, 0);
    d->lineMode = value;
    if (d->isOpen && !value && getRxCount() > 0)
        d->postDataAvailable();
    if (value) {
        d->thresholdUse = false;
        d->rxTimeout = 0;
    }
}

Parity ComPort::parity() const {
    return d->parity;
}

void ComPort::setParity(Parity value) {
    if (value == d->parity)
        return;
    d->parity = value;
    if (d->isOpen)
        d->applyLineSettings();
}

std::int32_t ComPort::port() const {
    return d->port;
}
void ComPort::setPort(std::int32_t value) {
    d->port = value;
}

PortOptions ComPort::portOptions() const {
    return d->portOptions;
}
void ComPort::setPortOptions(PortOptions value) {
    d->portOptions = value;
}

std::uint32_t ComPort::rxBuffer() const {
    return d->rxBuffer;
}

void ComPort::setRxBuffer(std::uint32_t value) {
    if (value == d->rxBuffer)
        return;
    d->rxBuffer = value;
    d->xoffLimit = (value / 4) * 3;
    d->xonLimit = value / 2;
    // termios has no settable XON/XOFF thresholds; the limits are kept for
    // the settings only.
}

std::int32_t ComPort::rxTimeout() const {
    return d->rxTimeout;
}

void ComPort::setRxTimeout(std::int32_t value) {
    if (value < 0)
        throw ComPortError("Value can not be negatieve");
    if (value == d->rxTimeout)
        return;
    d->rxTimeout = value;
    if (value > 0) {
        d->lineMode = false;
        d->thresholdUse = false;
        if (!d->timeoutTimer) {
            d->timeoutTimer = new QTimer(d->dispatcher.get());
            d->timeoutTimer->setSingleShot(true);
            d->timeoutTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(d->timeoutTimer, &QTimer::timeout, d->dispatcher.get(),
                             [inside = d.get()] { inside->timeoutTimerTick(); });
        }
        d->timeoutTimer->setInterval(value);
        d->setTimerEnabled(d->isOpen && getRxCount() > 0);
    } else {
        delete d->timeoutTimer;
        d->timeoutTimer = nullptr;
    }
}

std::int32_t ComPort::rxThresholdAmount() const {
    return d->thresholdAmount;
}

void ComPort::setRxThresholdAmount(std::int32_t value) {
    if (d->isOpen)
        d->checkModeLimits(false, {}, d->thresholdUse, value);
    d->thresholdAmount = value;
}

bool ComPort::rxThresholdUse() const {
    return d->thresholdUse;
}

void ComPort::setRxThresholdUse(bool value) {
    if (value == d->thresholdUse)
        return;
    if (value && d->isOpen)
        d->checkModeLimits(false, {}, true, d->thresholdAmount);
    d->thresholdUse = value;
    if (value) {
        d->lineMode = false;
        d->rxTimeout = 0;
    }
    if (d->isOpen && !value && getRxCount() > 0)
        d->postDataAvailable();
}

StopBits ComPort::stopBits() const {
    return d->stopBits;
}

void ComPort::setStopBits(StopBits value) {
    if (value == d->stopBits)
        return;
    d->stopBits = value;
    if (d->isOpen)
        d->applyLineSettings();
}

std::uint32_t ComPort::txBuffer() const {
    return d->txBuffer;
}

void ComPort::setTxBuffer(std::uint32_t value) {
    // With no room per chunk the transmit queue would never empty.
    if (value < 1)
        throw ComPortError("TxBuffer must be at least 1");
    d->txBuffer = value;
}

QString ComPort::version() const {
    return QString::fromLatin1(TEZ_COMMVERSION);
}
void ComPort::setVersion(const QString&) {}

std::uint32_t ComPort::xoffLimit() const {
    return d->xoffLimit;
}
std::uint32_t ComPort::xonLimit() const {
    return d->xonLimit;
}

void ComPort::setOnBGException(PortExceptionEvent handler) {
    d->onBGException = std::move(handler);
}

void ComPort::setOnDataAvailable(NotifyEvent handler) {
    d->onDataAvailable = std::move(handler);
    d->hasDataHandler = static_cast<bool>(d->onDataAvailable);
}

void ComPort::setOnDataSent(NotifyEvent handler) {
    d->onDataSent = std::move(handler);
}

void ComPort::setOnCtsChanged(PortLineEvent handler) {
    d->onCtsChanged = std::move(handler);
}

void ComPort::setOnDsrChanged(PortLineEvent handler) {
    d->onDsrChanged = std::move(handler);
}

void ComPort::setOnError(PortErrEvent handler) {
    d->onError = std::move(handler);
}

void ComPort::setOnSendProgress(PortSendProgressEvent handler) {
    d->onSendProgress = std::move(handler);
}

bool ComPort::open() const {
    return d->isOpen;
}

bool ComPort::hungUp() const {
    return d->isOpen && d->deviceGone;
}

void ComPort::setOpen(bool value) {
    if (value == d->isOpen)
        return;
    if (value)
        d->openPort();
    else
        d->closePort();
}

std::uint32_t ComPort::send(const void* buffer, std::int32_t len) {
    if (!d->isOpen)
        throw ComPortError("Port not open");
    if (len <= 0 || !buffer)
        return 0;
    const auto* data = static_cast<const char*>(buffer);
    const bool direct = (d->portOptions & DontUseInternalBuffer) != 0;
    if (!direct && (!d->inFlight.empty() || d->txQueue.count() > 0)) {
        d->txQueue.write(data, len);
        return static_cast<std::uint32_t>(len);
    }
    const auto txLen = static_cast<std::int32_t>(
        std::min<std::uint32_t>(static_cast<std::uint32_t>(len), d->txBuffer));
    d->startWrite(data, txLen);
    d->txQueue.write(data + txLen, len - txLen);
    return static_cast<std::uint32_t>(len);
}

std::uint32_t ComPort::sendStr(const QByteArray& tx) {
    return send(tx.constData(), static_cast<std::int32_t>(tx.size()));
}

std::uint32_t ComPort::getRxCount() const {
    if (!d->isOpen)
        return 0;
    std::lock_guard<std::mutex> lock(d->rxMutex);
    return d->rxCount;
}

std::uint32_t ComPort::receive(void* buffer, std::int32_t len) {
    if (len <= 0 || !buffer || !d->isOpen)
        return 0;
    std::lock_guard<std::mutex> lock(d->rxMutex);
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(len), d->rxCount);
    const std::size_t taken = d->rcvBuffer.take(static_cast<char*>(buffer), wanted);
    d->rxCount -= static_cast<std::uint32_t>(taken);
    return static_cast<std::uint32_t>(taken);
}

QByteArray ComPort::receiveStr() {
    QByteArray text(static_cast<qsizetype>(getRxCount()), '\0');
    if (text.isEmpty())
        return text;
    text.resize(receive(text.data(), static_cast<std::int32_t>(text.size())));
    return text;
}

void ComPort::purgeRx() {
    if (d->isOpen)
        tcflush(d->fd, TCIFLUSH);
}

QString ComPort::deviceName() const {
    return tezPortDevicePath(d->port);
}
