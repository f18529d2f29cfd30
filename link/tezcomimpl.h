// Inside of TTezComPort: the state shared by the GUI thread, the receive
// thread and the transmit thread, and the dispatcher that stands in for the
// component's hidden window.
//
// Hand-over of received data: the receive thread reads what the port holds
// into the receive buffer, then (in raw, line and threshold mode) posts one
// synchronous notification and waits. On the GUI thread that notification
// offers the buffer's content to OnDataAvailable by the mode's rule - one
// line, one block or everything per call, again at once while offered bytes
// remain - and then releases the receive thread. One thread switch per read
// rather than per line is what keeps short lines fast.
//
// Who touches what
// - GUI thread only: settings other than the receive modes, handlers,
//   Generation, IsOpen, the transmit queue and InFlight, the time-out timer.
// - Atomics read by the receive thread: the receive modes, PortOptions,
//   HasDataHandler, CloseFlag.
// - RxMutex: the receive buffer, RxCount and LineEnd.
// - SyncMutex: the hand-over of a synchronous data notification.
// - TxMutex: the chunks handed to the transmit thread.
#pragma once

#include "serialbuffer.h"
#include "tezcomport.h"

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TezComDispatcher;

struct TTezComPort::Impl {
    explicit Impl(TTezComPort* Owner);
    ~Impl();

    TTezComPort* Q;

    // Settings.
    std::int32_t Baudrate = 9600;
    std::uint8_t ByteSize = 8;
    TFlowCtrl Flow;
    TParity Parity = ptNone;
    std::int32_t Port = 0;
    std::atomic<TPortOptions> PortOptions{0};
    std::uint32_t RxBuffer = 8192;
    std::uint32_t XoffLimit = 8192 / 2;
    std::uint32_t XonLimit = (8192 / 4) * 3;
    TStopBits StopBits = sbOne;
    std::uint32_t TxBuffer = 8192;
    std::atomic<bool> LineMode{false};
    std::atomic<bool> ThresholdUse{false};
    std::atomic<std::int32_t> ThresholdAmount{0};
    std::atomic<std::int32_t> RxTimeout{0};

    // Handlers.
    TPortExceptionEvent OnBGException;
    TNotifyEvent OnDataAvailable;
    TNotifyEvent OnDataSent;
    TPortLineEvent OnCtsChanged;
    TPortLineEvent OnDsrChanged;
    TPortErrEvent OnError;
    TPortSendProgressEvent OnSendProgress;
    std::atomic<bool> HasDataHandler{false};

    // Open state. Generation counts openings; everything the worker threads
    // post carries the generation it was started with, so a notification
    // from an earlier opening is recognised and dropped.
    bool IsOpen = false;
    bool Destroying = false;
    int Fd = -1;
    int CloseFd = -1; // eventfd: readable once closing has begun
    std::uint64_t Generation = 0;
    std::thread RxThread;
    std::thread TxThread;
    std::atomic<bool> CloseFlag{false};

    // Receive side.
    mutable std::mutex RxMutex;
    TTezCommBuffer RcvBuffer;
    std::uint32_t RxCount = 0;
    QByteArray LineEnd{"\r\n"};

    // Synchronous hand-over: the receive thread posts a delivery and waits
    // until it is done or the port is closing.
    std::mutex SyncMutex;
    std::condition_variable SyncCv;
    std::uint64_t SyncPosted = 0;
    std::uint64_t SyncDone = 0;
    bool SyncClosing = false;

    // Transmit side: InFlight holds the sizes of chunks handed to the
    // transmit thread and not yet reported drained, in order.
    TTezTxBuffer TxQueue;
    std::deque<std::int32_t> InFlight;
    std::mutex TxMutex;
    std::condition_variable TxCv;
    std::deque<QByteArray> TxJobs;
    bool TxStop = false;

    std::unique_ptr<TezComDispatcher> Dispatcher;
    QTimer* TimeoutTimer = nullptr; // exists only while RxTimeout > 0

    // GUI thread.
    void OpenPort();
    void ClosePort();
    void ApplyLineSettings();
    void CheckModeLimits(bool LineOn, const QByteArray& End, bool ThresholdOn,
                         std::int32_t Amount) const;
    bool BufferedMode() const;
    void StartWrite(const char* Data, std::int32_t Len);
    void InternalDataSent(std::uint64_t Gen);
    // Calls OnDataAvailable. False when the handler destroyed the component.
    bool CallDataHandler(bool Synchronous);
    void RunSyncDelivery(std::uint64_t Gen, std::uint64_t Id);
    enum class Offers { Done, Stalled, Gone };
    Offers OfferReceived(std::uint64_t Gen);
    bool HasOffer(); // RxMutex held
    void PostDataAvailable();
    void ResetTimeoutTimer(std::uint64_t Gen);
    void TimeoutTimerTick();
    void SetTimerEnabled(bool Enabled);
    // Runs a handler; an exception goes to OnBGException or is dropped. False
    // when the handler raised.
    template <class F> bool Guard(F&& Handler);

    // Any thread: queue a call to run on the GUI thread, for this opening.
    void Post(std::uint64_t Gen, std::function<void()> Call);

    // Receive thread.
    void ReceiveLoop(std::uint64_t Gen, int PortFd, int StopFd, std::int32_t PortNumber);
    bool ReadAndDeliver(std::uint64_t Gen, int PortFd, bool& HungUp);
    bool DeliverSync(std::uint64_t Gen);

    // Transmit thread.
    void TransmitLoop(std::uint64_t Gen, int PortFd, int StopFd, std::int32_t PortNumber);
};

// Lives in the GUI thread; runs what the worker threads post.
class TezComDispatcher : public QObject {
public:
    explicit TezComDispatcher(TTezComPort::Impl* Owner) : FOwner(Owner) {}

    // A synchronous data notification: posted at high priority so that it
    // overtakes queued notifications still waiting, as a sent message would.
    class SyncEvent : public QEvent {
    public:
        SyncEvent(std::uint64_t Gen, std::uint64_t Id) : QEvent(EventType()), Gen(Gen), Id(Id) {}
        static QEvent::Type EventType();
        std::uint64_t Gen;
        std::uint64_t Id;
    };

protected:
    void customEvent(QEvent* Event) override;

private:
    TTezComPort::Impl* FOwner;
};

template <class F> bool TTezComPort::Impl::Guard(F&& Handler) {
    try {
        std::forward<F>(Handler)();
        return true;
    } catch (const std::exception& E) {
        if (OnBGException) {
            try {
                TPortExceptionEvent Report = OnBGException;
                Report(Q, E);
            } catch (const std::exception&) {
                // An exception from the exception handler ends here too.
            }
        }
        return false;
    }
}
