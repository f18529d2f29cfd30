// ComPort's settings and operations; the inside is in comportimpl.cpp.
#include "comportimpl.h"

#include "portnames.h"

#include <algorithm>

namespace {

void setFlagBits(std::int32_t& flags, std::int32_t bits, bool on) {
    if (on)
        flags |= bits;
    else
        flags &= ~bits;
}

} // namespace

// ---------------------------------------------------------------- flowCtrl

FlowCtrl::FlowCtrl(ComPort* comPort) : comPort_(comPort) {}

// Like the other setters here, returns early on an unchanged value, so an open port is not set up
// again for nothing. The field and its bits in flags_ must change together, before
// changeCommState.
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
    // The control field is cleared first, so bits of the previous choice cannot mix with the new
    // ones. A value that is neither dtrEnable nor dtrHandshake leaves the field at zero.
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
    // The enumerator's number goes straight into the flags from bit 12 up, so a value of 2 sets
    // 0x2000. Renumbering RtsControl would change the bits written here.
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

// Without an owner, or while its port is closed, a setter changes only the stored flags.
void FlowCtrl::changeCommState() {
    if (comPort_ && comPort_->d && comPort_->d->isOpen)
        comPort_->d->applyLineSettings();
}

// The base class takes a narrow string, so the full message is converted to the local encoding;
// the bare reason is also kept as a QString.
NetPortError::NetPortError(const QString& path, const QString& reason, bool waitingHelps)
    : ComPortError(("Cannot open port '" + path + "': " + reason).toLocal8Bit().toStdString()),
      reason_(reason), waitingHelps_(waitingHelps) {}

// -------------------------------------------------------------- ComPort

ComPort::ComPort(QObject* owner) : QObject(owner), d(std::make_unique<Impl>(this)) {}

ComPort::~ComPort() {
    // Set before closePort, so the flag is already up while the close runs.
    d->destroying = true;
    d->closePort();
}

std::int32_t ComPort::baudrate() const {
    return d->baudrate;
}

void ComPort::setBaudrate(std::int32_t value) {
    if (value == d->baudrate)
        return;
    // Stored before applyLineSettings, which takes no arguments and so gets the new rate only
    // through the field. Byte size, parity and stop bits follow the same order.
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
    // Checked before the store, so if the check raises, the previous line end stays in force.
    if (d->isOpen)
        d->checkModeLimits(d->lineMode, value, false, 0);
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
    // Bytes held back for a line end that may never come are announced now, since no further input
    // need arrive to do it.
    if (d->isOpen && !value && getRxCount() > 0)
        d->postDataAvailable();
    // Line mode, threshold and receive timeout exclude one another: each setter that turns one on
    // clears the other two.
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
    // Only the number is stored. An open port is not reopened, so deviceName() may then differ
    // from openedDevice().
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
    // Three quarters and one half of the buffer: 4096 gives 3072 and 2048. Dividing before
    // multiplying cannot overflow but rounds down, so 10 gives 6 and 5.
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
        // Created on first use and reused for later intervals. The context object is both parent
        // and connection context, so the timer and its lambda, which holds a bare pointer to the
        // inside, do not outlive it.
        if (!d->timeoutTimer) {
            d->timeoutTimer = new QTimer(d->context.get());
            d->timeoutTimer->setSingleShot(true);
            d->timeoutTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(d->timeoutTimer, &QTimer::timeout, d->context.get(),
                             [inside = d.get()] { inside->timeoutTimerTick(); });
        }
        d->timeoutTimer->setInterval(value);
        // Bytes that already wait on an open port count as the start of a pause; with none there
        // is nothing to time yet.
        d->setTimerEnabled(d->isOpen && getRxCount() > 0);
    } else {
        delete d->timeoutTimer;
        // Must be nulled after the delete, because the next positive timeout tests this pointer to
        // decide whether to create a timer.
        d->timeoutTimer = nullptr;
    }
}

std::int32_t ComPort::rxThresholdAmount() const {
    return d->thresholdAmount;
}

void ComPort::setRxThresholdAmount(std::int32_t value) {
    // The amount is checked together with the current thresholdUse, and before the store, so a
    // check that raises leaves the old amount.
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
    // As when line mode ends: bytes still short of the threshold are announced at once instead of
    // waiting for more input.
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
// Accepts and ignores the value; version() keeps returning the constant.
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
}

void ComPort::setOnDataSent(NotifyEvent handler) {
    d->onDataSent = std::move(handler);
    d->watchDrain(); // what is in flight is heard of from now on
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
    d->watchDrain(); // what is in flight is heard of from now on
}

bool ComPort::hungUp() const {
    return d->hungUp;
}

bool ComPort::opening() const {
    return d->connecting != nullptr;
}

QString ComPort::openingText() const {
    // A recorded failure takes precedence over the progress text, even while an attempt is under
    // way.
    if (!d->netLastFailure.isEmpty())
        return d->netLastFailure;
    return d->connecting ? d->connecting->progressText() : QString();
}

// Hands out each note once in a row: the text is remembered in noteSaid, and asking again returns
// an empty string until the note differs.
QString ComPort::takeOpenNote() {
    const QString note = d->net ? d->net->note() : QString();
    if (note.isEmpty() || note == d->noteSaid)
        return {};
    d->noteSaid = note;
    return note;
}

QString ComPort::hangUpReason() const {
    return d->hangUpReason;
}

int ComPort::handle() const {
    return d->isOpen ? d->fd : -1;
}

bool ComPort::open() const {
    return d->isOpen;
}

void ComPort::setOpen(bool value) {
    // A connection attempt still under way leaves isOpen false, so the equality test below would
    // return without stopping it. The cancel therefore has to come first.
    if (!value && !d->isOpen)
        d->cancelConnecting();
    if (value == d->isOpen)
        return;
    if (value)
        d->openPort();
    else
        d->closePort();
}

// Returns the number of bytes accepted, which may still be queued, not the number that has left. A
// closed port raises even for an empty buffer, because that test comes first.
std::uint32_t ComPort::send(const void* buffer, std::int32_t len) {
    if (!d->isOpen)
        throw ComPortError("Port not open");
    if (len <= 0 || !buffer)
        return 0;
    const auto* data = static_cast<const char*>(buffer);
    const bool direct = (d->portOptions & DontUseInternalBuffer) != 0;
    d->forgetUnheardInFlight();
    // While earlier bytes are in flight or queued, new ones go behind them, so the order of sends
    // is kept. DontUseInternalBuffer skips this and starts a write at once.
    if (!direct && (!d->inFlight.empty() || d->txQueue.count() > 0)) {
        d->txQueue.write(data, len);
        d->watchDrain();
        return static_cast<std::uint32_t>(len);
    }
    // At most txBuffer bytes start now and the rest is queued: with a txBuffer of 1024, a send of
    // 3000 writes 1024 and queues 1976. Comparing unsigned allows a txBuffer above the int32
    // range, and the result never exceeds len.
    const auto txLen = static_cast<std::int32_t>(
        std::min<std::uint32_t>(static_cast<std::uint32_t>(len), d->txBuffer));
    d->startWrite(data, txLen);
    d->txQueue.write(data + txLen, len - txLen);
    d->watchDrain();
    return static_cast<std::uint32_t>(len);
}

std::uint32_t ComPort::sendStr(const QByteArray& tx) {
    return send(tx.constData(), static_cast<std::int32_t>(tx.size()));
}

std::uint32_t ComPort::getRxCount() const {
    return d->isOpen ? d->rxCount : 0;
}

// Does not wait: it hands over what has been counted so far, up to len, and returns 0 when there
// is nothing or the port is closed.
std::uint32_t ComPort::receive(void* buffer, std::int32_t len) {
    if (len <= 0 || !buffer || !d->isOpen)
        return 0;
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(len), d->rxCount);
    const std::size_t taken = d->rcvBuffer.take(static_cast<char*>(buffer), wanted);
    // Reduced by what was really taken, not by what was wanted, so the count follows the buffer.
    d->rxCount -= static_cast<std::uint32_t>(taken);
    return static_cast<std::uint32_t>(taken);
}

QByteArray ComPort::receiveStr() {
    QByteArray text(static_cast<qsizetype>(getRxCount()), '\0');
    if (text.isEmpty())
        return text;
    // Cut to the number of bytes receive returned, so no zero padding from the initial fill is
    // left at the end.
    text.resize(receive(text.data(), static_cast<std::int32_t>(text.size())));
    return text;
}

void ComPort::purgeRx() {
    // The network connection is tried first; with neither it nor a serial port present, the call
    // does nothing.
    if (d->net)
        d->net->purgeInput();
    else if (d->serial)
        d->serial->clear(QSerialPort::Input);
}

QString ComPort::deviceName() const {
    // Derived from the current port number, whether or not the port is open.
    return tezPortDevicePath(d->port);
}

QString ComPort::openedDevice() const {
    return d->isOpen ? d->openedDevice : QString();
}
