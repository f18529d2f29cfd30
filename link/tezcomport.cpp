/*
 * Runs the GUI-thread side of a serial port: opening and closing it, applying settings, queueing
 * output and offering received bytes to a handler. Settings made while the port is closed are only
 * stored, and OpenPort applies them. Send hands a chunk to the transmit thread and queues what is
 * left; InternalDataSent then passes on the next chunk each time one is done. For input, a posted
 * event leads to RunSyncDelivery, which offers bytes until none qualify, with RxCount as the
 * amount Receive may take. ClosePort stops and joins both threads before it closes the descriptors
 * they use, and Generation keeps calls queued by an earlier opening from acting on a later one.
 */
#include "tezcomimpl.h"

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

ETezComPort CannotOpen(const QString& Path) {
    return ETezComPort(("Cannot open port '" + Path + "'").toLocal8Bit().toStdString());
}

// Held while a call is queued for the GUI thread and taken first by the
// call, so thread checkers see the hand-over that Qt's own (uninstrumented)
// queue lock makes. A global, so the call takes it before reading anything
// it captured.
std::mutex PostedCallMutex;

void SetFlagBits(std::int32_t& Flags, std::int32_t Bits, bool On) {
    if (On)
        Flags |= Bits;
    else
        Flags &= ~Bits;
}

} // namespace

// ---------------------------------------------------------------- TFlowCtrl

TFlowCtrl::TFlowCtrl(TTezComPort* ComPort) : FComPort(ComPort) {}

// Each setting is held twice, as a typed field and as bits in FFlags, and only the bits reach the
// port. A setter therefore has to change both before it calls ChangeCommState.
void TFlowCtrl::SetRxDsrSensivity(bool Value) {
    if (Value == FRxDsrSensivity)
        return;
    FRxDsrSensivity = Value;
    SetFlagBits(FFlags, TezFlowBits::DsrSensitivity, Value);
    ChangeCommState();
}

void TFlowCtrl::SetRxDtrControl(TDtrControl Value) {
    if (Value == FRxDtrControl)
        return;
    FRxDtrControl = Value;
    // Clears the former choice first; a value that matches neither case below leaves the field at
    // zero.
    FFlags &= ~TezFlowBits::DtrControlMask;
    if (Value == dtrEnable)
        FFlags |= TezFlowBits::DtrControlEnable;
    else if (Value == dtrHandshake)
        FFlags |= TezFlowBits::DtrControlHandshake;
    ChangeCommState();
}

void TFlowCtrl::SetRxRtsControl(TRtsControl Value) {
    if (Value == FRxRtsControl)
        return;
    FRxRtsControl = Value;
    FFlags &= ~TezFlowBits::RtsControlMask;
    // The enumerator's number is put into the field as it stands, from bit 12 up: 2 becomes 2 *
    // 4096 = 8192. Renumbering TRtsControl would change what the port is told.
    FFlags |= static_cast<std::int32_t>(Value) << 12;
    ChangeCommState();
}

void TFlowCtrl::SetTxContinueXoff(bool Value) {
    if (Value == FTxContinueXoff)
        return;
    FTxContinueXoff = Value;
    SetFlagBits(FFlags, TezFlowBits::TxContinueOnXoff, Value);
    ChangeCommState();
}

void TFlowCtrl::SetTxCtsFlow(bool Value) {
    if (Value == FTxCtsFlow)
        return;
    FTxCtsFlow = Value;
    SetFlagBits(FFlags, TezFlowBits::OutxCtsFlow, Value);
    ChangeCommState();
}

void TFlowCtrl::SetTxDsrFlow(bool Value) {
    if (Value == FTxDsrFlow)
        return;
    FTxDsrFlow = Value;
    SetFlagBits(FFlags, TezFlowBits::OutxDsrFlow, Value);
    ChangeCommState();
}

void TFlowCtrl::SetXonXoff(bool Value) {
    if (Value == FXonOff)
        return;
    FXonOff = Value;
    SetFlagBits(FFlags, TezFlowBits::XonXoff, Value);
    ChangeCommState();
}

// On a closed port the flags just wait; OpenPort applies them.
void TFlowCtrl::ChangeCommState() {
    if (FComPort && FComPort->d && FComPort->d->IsOpen)
        FComPort->d->ApplyLineSettings();
}

// --------------------------------------------------------------- dispatcher

QEvent::Type TezComDispatcher::SyncEvent::EventType() {
    // Registered once, on the first call, and the same afterwards. The initialisation of a local
    // static is thread-safe, so it does not matter which thread makes the first event.
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
}

void TezComDispatcher::customEvent(QEvent* Event) {
    // The event was made under SyncMutex; taking it here also lets thread
    // checkers see that hand-over, which happens inside Qt.
    std::unique_lock<std::mutex> Lock(FOwner->SyncMutex);
    if (Event->type() != SyncEvent::EventType())
        return;
    const auto* E = static_cast<SyncEvent*>(Event);
    const std::uint64_t Gen = E->Gen;
    const std::uint64_t Id = E->Id;
    // Released first because RunSyncDelivery locks SyncMutex itself, and a std::mutex must not be
    // locked twice by one thread.
    Lock.unlock();
    FOwner->RunSyncDelivery(Gen, Id);
}

// ---------------------------------------------------------------- the inside

TTezComPort::Impl::Impl(TTezComPort* Owner)
    : Q(Owner), Flow(Owner), Dispatcher(std::make_unique<TezComDispatcher>(this)) {}

// After the component's own destructor has run, the port is closed already and ClosePort returns
// at once.
TTezComPort::Impl::~Impl() {
    Destroying = true;
    ClosePort();
}

// True for the modes that hold bytes back until a line, an amount or a quiet gap is complete. In
// raw mode, with all three off, ClosePort makes no last offer.
bool TTezComPort::Impl::BufferedMode() const {
    return LineMode || ThresholdUse || RxTimeout > 0;
}

// Takes the values as arguments rather than from the members, so that a setter can have a new
// value refused before storing it. A mode passed as off is not checked, whatever value comes with
// it.
void TTezComPort::Impl::CheckModeLimits(bool LineOn, const QByteArray& End, bool ThresholdOn,
                                        std::int32_t Amount) const {
    // Either loop of the receive thread would never advance.
    if (LineOn && End.isEmpty())
        throw ETezComPort("LineEnd must not be empty in line mode");
    if (ThresholdOn && Amount < 1)
        throw ETezComPort("RxThresholdAmount must be at least 1 in threshold mode");
}

// Changes the settings the device has now instead of building new ones, so fields
// TezApplyLineSettings does not touch survive. They take effect at once, without waiting for
// pending output. If the current settings cannot be read, only the modem lines are set.
void TTezComPort::Impl::ApplyLineSettings() {
    termios T{};
    if (tcgetattr(Fd, &T) == 0) {
        TezApplyLineSettings(T, {Baudrate, ByteSize, Parity, StopBits, Flow.Flags()});
        tcsetattr(Fd, TCSANOW, &T);
    }
    // Ports without modem lines (a pty) refuse these; nothing to do then.
    TezModemLines Lines = TezModemLinesFor(Flow.Flags());
    if (Lines.Raise)
        ioctl(Fd, TIOCMBIS, &Lines.Raise);
    if (Lines.Drop)
        ioctl(Fd, TIOCMBIC, &Lines.Drop);
}

void TTezComPort::Impl::OpenPort() {
    {
        // Checked before anything is opened, so a refusal leaves nothing to undo. The mutex is
        // needed for LineEnd.
        std::lock_guard<std::mutex> Lock(RxMutex);
        CheckModeLimits(LineMode, LineEnd, ThresholdUse, ThresholdAmount);
    }
    const QString Path = TezPortDevicePath(Port);
    const QByteArray Native = QFile::encodeName(Path);
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps
    // open() from waiting for a carrier. O_CLOEXEC stops started programs from inheriting the
    // descriptor, which would keep the lock held after a close here.
    const int PortFd = ::open(Native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (PortFd < 0)
        throw CannotOpen(Path);
    // TIOCEXCL keeps other users out but not root; the lock keeps out every
    // copy of this program, root or not, and is what the port list probes.
    if (!isatty(PortFd) || flock(PortFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(PortFd);
        throw CannotOpen(Path);
    }
    const int StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (StopFd < 0) {
        ::close(PortFd);
        throw CannotOpen(Path);
    }
    ioctl(PortFd, TIOCEXCL);
    // Stored only when both descriptors exist: each failure above closes what it had opened and
    // leaves the members alone. ApplyLineSettings needs Fd.
    Fd = PortFd;
    CloseFd = StopFd;
    ApplyLineSettings();

    // Raised before the threads start, so that they carry the new number and calls still queued
    // from the last opening no longer match.
    ++Generation;
    // ClosePort leaves the stop flags set. They have to be reset before the threads exist, or the
    // new threads would find themselves told to stop.
    CloseFlag = false;
    {
        std::lock_guard<std::mutex> Lock(SyncMutex);
        SyncClosing = false;
    }
    {
        std::lock_guard<std::mutex> Lock(TxMutex);
        TxStop = false;
        TxJobs.clear();
    }
    {
        std::lock_guard<std::mutex> Lock(RxMutex);
        RcvBuffer.Clear();
        RxCount = 0;
    }
    TxQueue.Clear();
    InFlight.clear();
    // Each thread gets its own copy of the generation, descriptors and port number, so it need not
    // read members that belong to the GUI thread.
    RxThread = std::thread(&Impl::ReceiveLoop, this, Generation, Fd, CloseFd, Port);
    TxThread = std::thread(&Impl::TransmitLoop, this, Generation, Fd, CloseFd, Port);
    // Setting this after the threads start loses nothing: what they post runs on the GUI thread,
    // which is still busy here.
    IsOpen = true;
}

// The order matters: last offer, stop signals, wake-ups, joins, and only then the descriptors and
// buffers. Calling it on a closed port does nothing.
void TTezComPort::Impl::ClosePort() {
    if (!IsOpen)
        return;
    // The buffered modes hand over what is on offer one last time; a partial
    // line is never on offer and is dropped.
    if (!Destroying && BufferedMode() && OnDataAvailable) {
        bool Offered;
        {
            std::lock_guard<std::mutex> Lock(RxMutex);
            Offered = RxCount > 0;
        }
        if (Offered) {
            // The handler may destroy the component or close the port itself. In both cases the
            // work below is already done, and after a destruction no member may be touched.
            QPointer<TezComDispatcher> Alive(Dispatcher.get());
            CallDataHandler(false);
            if (!Alive || !IsOpen)
                return;
        }
    }

    CloseFlag = true;
    {
        // The flag changes under the mutex that belongs to SyncCv, so a waiting thread cannot test
        // it, miss the change and then sleep through the notification. TxStop below follows the
        // same rule.
        std::lock_guard<std::mutex> Lock(SyncMutex);
        SyncClosing = true;
    }
    SyncCv.notify_all();
    {
        std::lock_guard<std::mutex> Lock(TxMutex);
        TxStop = true;
    }
    TxCv.notify_all();
    const std::uint64_t One = 1;
    // The condition variables do not reach a thread that waits on a descriptor; making the eventfd
    // readable does.
    [[maybe_unused]] const ssize_t Ignored = ::write(CloseFd, &One, sizeof One);
    // Unsent output would make a drain wait (and, on a real UART under
    // handshake, the final close too): it goes, as the port goes.
    tcflush(Fd, TCOFLUSH);
    // Both threads must be gone before the descriptors are closed, because the system may give the
    // same numbers to the next file opened.
    RxThread.join();
    TxThread.join();

    // Lifts the exclusive mode OpenPort set on the terminal, while the descriptor is still valid.
    ioctl(Fd, TIOCNXCL);
    ::close(Fd);
    ::close(CloseFd);
    Fd = CloseFd = -1;
    IsOpen = false;
    {
        std::lock_guard<std::mutex> Lock(RxMutex);
        RcvBuffer.Clear();
        RxCount = 0;
    }
    // A chunk cut off by the close is never reported, and what was queued
    // behind it would go to whatever device the next opening finds.
    TxQueue.Clear();
    InFlight.clear();
    {
        std::lock_guard<std::mutex> Lock(TxMutex);
        TxJobs.clear();
    }
    if (TimeoutTimer)
        TimeoutTimer->stop();
}

// Queues even when called on the GUI thread, so the call never runs inside its caller. Calls still
// waiting when the dispatcher is destroyed are dropped by Qt with it.
void TTezComPort::Impl::Post(std::uint64_t Gen, std::function<void()> Call) {
    std::lock_guard<std::mutex> Lock(PostedCallMutex);
    QMetaObject::invokeMethod(
        Dispatcher.get(),
        [this, Gen, Call = std::move(Call)] {
            { std::lock_guard<std::mutex> Posted(PostedCallMutex); }
            // Tested when the call runs, not when it is posted, as the port may have been closed
            // or reopened in between. Nothing follows the call, since it may destroy the
            // component.
            if (Gen == Generation && IsOpen)
                Call();
        },
        Qt::QueuedConnection);
}

void TTezComPort::Impl::PostDataAvailable() {
    Post(Generation, [this] { CallDataHandler(false); });
}

bool TTezComPort::Impl::CallDataHandler(bool Synchronous) {
    // Runs from a copy, because the handler may replace or clear OnDataAvailable while it is
    // running.
    TNotifyEvent Handler = OnDataAvailable;
    if (!Handler)
        return true;
    // The dispatcher is destroyed together with Impl, so this pointer turning null is how a
    // destroyed component is noticed without touching a member.
    QPointer<TezComDispatcher> Alive(Dispatcher.get());
    const bool Completed = Guard([&] { Handler(Q); });
    if (!Alive)
        return false;
    if (!Completed && Synchronous) {
        // The handler failed on this offer: drop it rather than offer it
        // again and again to a handler that keeps failing.
        std::lock_guard<std::mutex> Lock(RxMutex);
        // Without a target the bytes are discarded. Only what is left of the current offer goes;
        // bytes behind it stay for the next one.
        RcvBuffer.Take(nullptr, RxCount);
        RxCount = 0;
    }
    return true;
}

// Decides whether the mode's rule is met and, if so, sets RxCount to the size of the offer. With
// no offer RxCount keeps its value. The caller holds RxMutex.
bool TTezComPort::Impl::HasOffer() {
    if (LineMode) {
        // A line found earlier and not fully taken is offered again without a new search.
        if (RcvBuffer.LineBytes() == 0 && !RcvBuffer.FindLineEnd(LineEnd))
            return false;
        RxCount = static_cast<std::uint32_t>(RcvBuffer.LineBytes());
        return true;
    }
    if (ThresholdUse) {
        // Read once, so that the check and the offer use the same amount. With an amount of 4 and
        // 10 unread bytes, a handler that takes each offer whole gets 4 and 4, and the last 2 wait
        // for more input.
        const std::int32_t Amount = ThresholdAmount;
        if (Amount < 1 || RcvBuffer.Unread() < static_cast<std::size_t>(Amount))
            return false;
        RxCount = static_cast<std::uint32_t>(Amount);
        return true;
    }
    // With a time-out set nothing is offered here; TimeoutTimerTick announces the data after the
    // quiet gap.
    if (RxTimeout > 0 || RcvBuffer.Unread() == 0)
        return false;
    RxCount = static_cast<std::uint32_t>(RcvBuffer.Unread());
    return true;
}

// Calls the handler once per offer until no offer is left. Done lets the receive thread go on,
// Stalled asks for another try later, and Gone means that the component no longer exists.
TTezComPort::Impl::Offers TTezComPort::Impl::OfferReceived(std::uint64_t Gen) {
    std::unique_lock<std::mutex> Lock(RxMutex);
    while (HasOffer()) {
        const std::size_t Before = RcvBuffer.Unread();
        // The handler calls Receive, which takes RxMutex itself, so holding it across the call
        // would lock up.
        Lock.unlock();
        if (!CallDataHandler(true))
            return Offers::Gone;
        // The handler may have closed the port, removed itself or switched
        // the mode; a new mode applies from the next read.
        if (Gen != Generation || !IsOpen || !OnDataAvailable)
            return Offers::Done;
        Lock.lock();
        // The receive thread is waiting meanwhile, so an unchanged count means that the handler
        // took nothing. Going round again at once could loop without end.
        if (RcvBuffer.Unread() == Before)
            return Offers::Stalled;
    }
    return Offers::Done;
}

void TTezComPort::Impl::RunSyncDelivery(std::uint64_t Gen, std::uint64_t Id) {
    {
        std::lock_guard<std::mutex> Lock(SyncMutex);
        // Drops an event that comes too late: the port is closing, it was reopened, or a newer
        // delivery has been posted since.
        if (SyncClosing || Gen != Generation || Id != SyncPosted)
            return;
    }
    switch (OfferReceived(Gen)) {
    // The component and its mutexes are gone, so not even the notification below may run.
    case Offers::Gone:
        return;
    case Offers::Stalled:
        // A handler that took nothing is offered the bytes again, after the
        // events that are waiting, so the GUI thread does not lock up.
        QCoreApplication::postEvent(Dispatcher.get(), new TezComDispatcher::SyncEvent(Gen, Id));
        return;
    case Offers::Done:
        break;
    }
    {
        std::lock_guard<std::mutex> Lock(SyncMutex);
        // The maximum keeps the number from going backwards, so a delivery once marked done stays
        // done.
        SyncDone = std::max(SyncDone, Id);
    }
    SyncCv.notify_all();
}

// The job gets its own copy of the bytes, so the caller may reuse its buffer on return. The length
// is kept in InFlight, for the progress report when the chunk is done.
void TTezComPort::Impl::StartWrite(const char* Data, std::int32_t Len) {
    InFlight.push_back(Len);
    {
        std::lock_guard<std::mutex> Lock(TxMutex);
        TxJobs.emplace_back(Data, Len);
    }
    TxCv.notify_one();
}

// Handles the report for the oldest chunk in flight: progress first, then the next queued chunk,
// and OnDataSent only when nothing is left. Sending 20000 bytes with a TxBuffer of 8192 takes
// chunks of 8192, 8192 and 3616.
void TTezComPort::Impl::InternalDataSent(std::uint64_t Gen) {
    if (InFlight.empty())
        return;
    const std::int32_t Count = InFlight.front();
    // The chunk still counts as in flight while the progress handler runs, so
    // a Send from inside it queues behind.
    if (OnSendProgress) {
        TPortSendProgressEvent Handler = OnSendProgress;
        Guard([&] { Handler(Q, Count); });
    }
    // The progress handler may have closed or reopened the port, which empties InFlight; the chunk
    // reported here is then no longer its front.
    if (Gen != Generation || !IsOpen || InFlight.empty())
        return;
    InFlight.pop_front();
    // Direct sends can put several chunks in flight; the queue moves on only after the last of
    // them.
    if (!InFlight.empty())
        return;
    const QByteArray Chunk = TxQueue.Read(TxBuffer);
    if (!Chunk.isEmpty()) {
        StartWrite(Chunk.constData(), static_cast<std::int32_t>(Chunk.size()));
    } else if (OnDataSent) {
        TNotifyEvent Handler = OnDataSent;
        Guard([&] { Handler(Q); });
    }
}

void TTezComPort::Impl::SetTimerEnabled(bool Enabled) {
    if (!TimeoutTimer)
        return;
    if (Enabled)
        TimeoutTimer->start();
    else
        TimeoutTimer->stop();
}

void TTezComPort::Impl::ResetTimeoutTimer(std::uint64_t Gen) {
    if (Gen != Generation || !IsOpen || !TimeoutTimer)
        return;
    TimeoutTimer->start(); // restarts: the quiet gap counts from the last chunk
}

// The gap has passed without new input. The handler is called through a posted call, and only if
// bytes are on offer.
void TTezComPort::Impl::TimeoutTimerTick() {
    SetTimerEnabled(false);
    if (!IsOpen)
        return;
    bool Offered;
    {
        std::lock_guard<std::mutex> Lock(RxMutex);
        Offered = RxCount > 0;
    }
    if (Offered)
        PostDataAvailable();
}

// -------------------------------------------------------------- TTezComPort

TTezComPort::TTezComPort(QObject* AOwner) : QObject(AOwner), d(std::make_unique<Impl>(this)) {}

TTezComPort::~TTezComPort() {
    // Set first, so that ClosePort does not call the data handler of an owner that is being
    // destroyed.
    d->Destroying = true;
    d->ClosePort();
}

std::int32_t TTezComPort::Baudrate() const {
    return d->Baudrate;
}

// An open port gets the whole set of line settings again, not just the changed one. Byte size,
// parity and stop bits work the same way.
void TTezComPort::SetBaudrate(std::int32_t Value) {
    if (Value == d->Baudrate)
        return;
    d->Baudrate = Value;
    if (d->IsOpen)
        d->ApplyLineSettings();
}

std::uint8_t TTezComPort::ByteSize() const {
    return d->ByteSize;
}

void TTezComPort::SetByteSize(std::uint8_t Value) {
    if (Value == d->ByteSize)
        return;
    d->ByteSize = Value;
    if (d->IsOpen)
        d->ApplyLineSettings();
}

TFlowCtrl& TTezComPort::FlowCtrl() {
    return d->Flow;
}

QByteArray TTezComPort::LineEnd() const {
    return d->LineEnd;
}

// A closed port accepts any value, even an empty one, since OpenPort checks again. On an open port
// an empty one is refused in line mode, before it is stored.
void TTezComPort::SetLineEnd(const QByteArray& Value) {
    if (d->IsOpen)
        d->CheckModeLimits(d->LineMode, Value, false, 0);
    std::lock_guard<std::mutex> Lock(d->RxMutex);
    d->LineEnd = Value;
}

bool TTezComPort::LineMode() const {
    return d->LineMode;
}

void TTezComPort::SetLineMode(bool Value) {
    if (Value == d->LineMode)
        return;
    if (Value && d->IsOpen)
        d->CheckModeLimits(true, d->LineEnd, false, 0);
    d->LineMode = Value;
    // Bytes already offered would otherwise wait for the next input, so they are announced once
    // more. The threshold switch does the same.
    if (d->IsOpen && !Value && GetRxCount() > 0)
        d->PostDataAvailable();
    // Line mode, threshold mode and the time-out exclude one another: turning one on turns the
    // other two off.
    if (Value) {
        d->ThresholdUse = false;
        d->RxTimeout = 0;
    }
}

TParity TTezComPort::Parity() const {
    return d->Parity;
}

void TTezComPort::SetParity(TParity Value) {
    if (Value == d->Parity)
        return;
    d->Parity = Value;
    if (d->IsOpen)
        d->ApplyLineSettings();
}

std::int32_t TTezComPort::Port() const {
    return d->Port;
}
// Takes effect at the next opening; a port that is open stays on its device.
void TTezComPort::SetPort(std::int32_t Value) {
    d->Port = Value;
}

TPortOptions TTezComPort::PortOptions() const {
    return d->PortOptions;
}
void TTezComPort::SetPortOptions(TPortOptions Value) {
    d->PortOptions = Value;
}

std::uint32_t TTezComPort::RxBuffer() const {
    return d->RxBuffer;
}

void TTezComPort::SetRxBuffer(std::uint32_t Value) {
    if (Value == d->RxBuffer)
        return;
    d->RxBuffer = Value;
    d->XoffLimit = (Value / 4) * 3;
    d->XonLimit = Value / 2;
    // termios has no settable XON/XOFF thresholds; the limits are kept for
    // the settings only.
}

std::int32_t TTezComPort::RxTimeout() const {
    return d->RxTimeout;
}

void TTezComPort::SetRxTimeout(std::int32_t Value) {
    if (Value < 0)
        throw ETezComPort("Value can not be negatieve");
    if (Value == d->RxTimeout)
        return;
    d->RxTimeout = Value;
    if (Value > 0) {
        d->LineMode = false;
        d->ThresholdUse = false;
        if (!d->TimeoutTimer) {
            // Made on first use and kept for later changes of the interval. As a child of the
            // dispatcher it is deleted with it.
            d->TimeoutTimer = new QTimer(d->Dispatcher.get());
            d->TimeoutTimer->setSingleShot(true);
            d->TimeoutTimer->setTimerType(Qt::PreciseTimer);
            QObject::connect(d->TimeoutTimer, &QTimer::timeout, d->Dispatcher.get(),
                             [Inside = d.get()] { Inside->TimeoutTimerTick(); });
        }
        d->TimeoutTimer->setInterval(Value);
        // Bytes that are on offer already start the gap now; otherwise the timer waits for input.
        d->SetTimerEnabled(d->IsOpen && GetRxCount() > 0);
    } else {
        delete d->TimeoutTimer;
        d->TimeoutTimer = nullptr;
    }
}

std::int32_t TTezComPort::RxThresholdAmount() const {
    return d->ThresholdAmount;
}

// On an open port an amount below 1 is refused only while threshold mode is on. Otherwise it is
// stored, and checked when the mode is turned on or the port is opened.
void TTezComPort::SetRxThresholdAmount(std::int32_t Value) {
    if (d->IsOpen)
        d->CheckModeLimits(false, {}, d->ThresholdUse, Value);
    d->ThresholdAmount = Value;
}

bool TTezComPort::RxThresholdUse() const {
    return d->ThresholdUse;
}

void TTezComPort::SetRxThresholdUse(bool Value) {
    if (Value == d->ThresholdUse)
        return;
    // Checked before anything changes, so a refusal leaves the former mode working.
    if (Value && d->IsOpen)
        d->CheckModeLimits(false, {}, true, d->ThresholdAmount);
    d->ThresholdUse = Value;
    if (Value) {
        d->LineMode = false;
        d->RxTimeout = 0;
    }
    if (d->IsOpen && !Value && GetRxCount() > 0)
        d->PostDataAvailable();
}

TStopBits TTezComPort::StopBits() const {
    return d->StopBits;
}

void TTezComPort::SetStopBits(TStopBits Value) {
    if (Value == d->StopBits)
        return;
    d->StopBits = Value;
    if (d->IsOpen)
        d->ApplyLineSettings();
}

std::uint32_t TTezComPort::TxBuffer() const {
    return d->TxBuffer;
}

void TTezComPort::SetTxBuffer(std::uint32_t Value) {
    // With no room per chunk the transmit queue would never empty.
    if (Value < 1)
        throw ETezComPort("TxBuffer must be at least 1");
    // Counts from the next chunk; chunks already handed over keep their size.
    d->TxBuffer = Value;
}

QString TTezComPort::Version() const {
    return QString::fromLatin1(TEZ_COMMVERSION);
}
void TTezComPort::SetVersion(const QString&) {}

std::uint32_t TTezComPort::XoffLimit() const {
    return d->XoffLimit;
}
std::uint32_t TTezComPort::XonLimit() const {
    return d->XonLimit;
}

void TTezComPort::SetOnBGException(TPortExceptionEvent Handler) {
    d->OnBGException = std::move(Handler);
}

void TTezComPort::SetOnDataAvailable(TNotifyEvent Handler) {
    d->OnDataAvailable = std::move(Handler);
    // The receive thread must not read the handler itself, so this atomic tells it whether there
    // is one.
    d->HasDataHandler = static_cast<bool>(d->OnDataAvailable);
}

void TTezComPort::SetOnDataSent(TNotifyEvent Handler) {
    d->OnDataSent = std::move(Handler);
}

void TTezComPort::SetOnCtsChanged(TPortLineEvent Handler) {
    d->OnCtsChanged = std::move(Handler);
}

void TTezComPort::SetOnDsrChanged(TPortLineEvent Handler) {
    d->OnDsrChanged = std::move(Handler);
}

void TTezComPort::SetOnError(TPortErrEvent Handler) {
    d->OnError = std::move(Handler);
}

void TTezComPort::SetOnSendProgress(TPortSendProgressEvent Handler) {
    d->OnSendProgress = std::move(Handler);
}

bool TTezComPort::Open() const {
    return d->IsOpen;
}

void TTezComPort::SetOpen(bool Value) {
    if (Value == d->IsOpen)
        return;
    if (Value)
        d->OpenPort();
    else
        d->ClosePort();
}

// Returns the number of bytes accepted, not the number sent: the transmission goes on after the
// return. An empty or null buffer gives 0, and a closed port raises.
std::uint32_t TTezComPort::Send(const void* Buffer, std::int32_t Len) {
    if (!d->IsOpen)
        throw ETezComPort("Port not open");
    if (Len <= 0 || !Buffer)
        return 0;
    const auto* Data = static_cast<const char*>(Buffer);
    const bool Direct = (d->PortOptions & DontUseInternalBuffer) != 0;
    // While anything is in flight or queued, new bytes go behind it to keep their order.
    // DontUseInternalBuffer skips this queueing.
    if (!Direct && (!d->InFlight.empty() || d->TxQueue.Count() > 0)) {
        d->TxQueue.Write(Data, Len);
        return static_cast<std::uint32_t>(Len);
    }
    // Len is positive here, so the unsigned comparison holds. Of 20000 bytes with a TxBuffer of
    // 8192, 8192 start now and 11808 are queued.
    const auto TxLen = static_cast<std::int32_t>(
        std::min<std::uint32_t>(static_cast<std::uint32_t>(Len), d->TxBuffer));
    d->StartWrite(Data, TxLen);
    d->TxQueue.Write(Data + TxLen, Len - TxLen);
    return static_cast<std::uint32_t>(Len);
}

std::uint32_t TTezComPort::SendStr(const QByteArray& Tx) {
    return Send(Tx.constData(), static_cast<std::int32_t>(Tx.size()));
}

std::uint32_t TTezComPort::GetRxCount() const {
    if (!d->IsOpen)
        return 0;
    std::lock_guard<std::mutex> Lock(d->RxMutex);
    return d->RxCount;
}

// Gives out no more than the current offer, even if more bytes are buffered, so a read in line
// mode cannot run into the next line. With 12 bytes on offer, asking for 5 returns 5 and leaves 7.
std::uint32_t TTezComPort::Receive(void* Buffer, std::int32_t Len) {
    if (Len <= 0 || !Buffer || !d->IsOpen)
        return 0;
    std::lock_guard<std::mutex> Lock(d->RxMutex);
    const std::size_t Wanted = std::min<std::size_t>(static_cast<std::size_t>(Len), d->RxCount);
    const std::size_t Taken = d->RcvBuffer.Take(static_cast<char*>(Buffer), Wanted);
    d->RxCount -= static_cast<std::uint32_t>(Taken);
    return static_cast<std::uint32_t>(Taken);
}

QByteArray TTezComPort::ReceiveStr() {
    QByteArray Text(static_cast<qsizetype>(GetRxCount()), '\0');
    if (Text.isEmpty())
        return Text;
    // The count and the read lock the mutex separately, so the text is cut to what was really
    // taken.
    Text.resize(Receive(Text.data(), static_cast<std::int32_t>(Text.size())));
    return Text;
}

// Discards only the input the driver still holds. Bytes already in the receive buffer stay and can
// be received.
void TTezComPort::PurgeRx() {
    if (d->IsOpen)
        tcflush(d->Fd, TCIFLUSH);
}

QString TTezComPort::DeviceName() const {
    return TezPortDevicePath(d->Port);
}
