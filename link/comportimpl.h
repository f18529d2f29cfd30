// Inside of ComPort: the state shared by the GUI thread, the receive
// thread and the transmit thread, and the dispatcher that stands in for the
// component's hidden window.
//
// Hand-over of received data: the receive thread reads what the port holds
// into the receive buffer, then (in raw, line and threshold mode) posts one
// synchronous notification and waits. On the GUI thread that notification
// offers the buffer's content to onDataAvailable by the mode's rule - one
// line, one block or everything per call, again at once while offered bytes
// remain - and then releases the receive thread. One thread switch per read
// rather than per line is what keeps short lines fast.
//
// Who touches what
// - GUI thread only: settings other than the receive modes, handlers,
//   Generation, isOpen, the transmit queue and inFlight, the time-out timer.
// - Atomics read by the receive thread: the receive modes, portOptions,
//   hasDataHandler, closeFlag.
// - rxMutex: the receive buffer, rxCount and lineEnd.
// - syncMutex: the hand-over of a synchronous data notification.
// - txMutex: the chunks handed to the transmit thread.
#pragma once

#include "comport.h"
#include "serialbuffer.h"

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

struct ComPort::Impl {
    explicit Impl(ComPort* owner);
    ~Impl();

    ComPort* Q;

    // Settings.
    std::int32_t baudrate = 9600;
    std::uint8_t byteSize = 8;
    FlowCtrl flow;
    Parity parity = ptNone;
    std::int32_t port = 0;
    std::atomic<PortOptions> portOptions{0};
    std::uint32_t rxBuffer = 8192;
    std::uint32_t xoffLimit = 8192 / 2;
    std::uint32_t xonLimit = (8192 / 4) * 3;
    StopBits stopBits = sbOne;
    std::uint32_t txBuffer = 8192;
    std::atomic<bool> lineMode{false};
    std::atomic<bool> thresholdUse{false};
    std::atomic<std::int32_t> thresholdAmount{0};
    std::atomic<std::int32_t> rxTimeout{0};

    // Handlers.
    PortExceptionEvent onBGException;
    NotifyEvent onDataAvailable;
    NotifyEvent onDataSent;
    PortLineEvent onCtsChanged;
    PortLineEvent onDsrChanged;
    PortErrEvent onError;
    PortSendProgressEvent onSendProgress;
    std::atomic<bool> hasDataHandler{false};

    // Open state. Generation counts openings; everything the worker threads
    // post carries the generation it was started with, so a notification
    // from an earlier opening is recognised and dropped.
    bool isOpen = false;
    bool destroying = false;
    int fd = -1;
    int closeFd = -1; // eventfd: readable once closing has begun
    std::uint64_t generation = 0;
    std::thread rxThread;
    std::thread txThread;
    std::atomic<bool> closeFlag{false};
    // The device has hung up or refused a write, until the next opening.
    std::atomic<bool> deviceGone{false};

    // Receive side.
    mutable std::mutex rxMutex;
    TezCommBuffer rcvBuffer;
    std::uint32_t rxCount = 0;
    QByteArray lineEnd{"\r\n"};

    // Synchronous hand-over: the receive thread posts a delivery and waits
    // until it is done or the port is closing.
    std::mutex syncMutex;
    std::condition_variable syncCv;
    std::uint64_t syncPosted = 0;
    std::uint64_t syncDone = 0;
    bool syncClosing = false;

    // Transmit side: inFlight holds the sizes of chunks handed to the
    // transmit thread and not yet reported drained, in order.
    TezTxBuffer txQueue;
    std::deque<std::int32_t> inFlight;
    std::mutex txMutex;
    std::condition_variable txCv;
    std::deque<QByteArray> txJobs;
    bool txStop = false;

    std::unique_ptr<TezComDispatcher> dispatcher;
    QTimer* timeoutTimer = nullptr; // exists only while rxTimeout > 0

    // GUI thread.
    void openPort();
    void closePort();
    void applyLineSettings();
    void checkModeLimits(bool lineOn, const QByteArray& end, bool thresholdOn,
                         std::int32_t amount) const;
    bool bufferedMode() const;
    void startWrite(const char* data, std::int32_t len);
    void internalDataSent(std::uint64_t gen);
    // Calls onDataAvailable. False when the handler destroyed the component.
    bool callDataHandler(bool synchronous);
    void runSyncDelivery(std::uint64_t gen, std::uint64_t id);
    enum class Offers { Done, Stalled, Gone };
    Offers offerReceived(std::uint64_t gen);
    bool hasOffer(); // rxMutex held
    void postDataAvailable();
    void resetTimeoutTimer(std::uint64_t gen);
    void timeoutTimerTick();
    void setTimerEnabled(bool enabled);
    // Runs a handler; an exception goes to onBGException or is dropped. False
    // when the handler raised.
    template <class F> bool guard(F&& handler);

    // Any thread: queue a call to run on the GUI thread, for this opening.
    void post(std::uint64_t gen, std::function<void()> call);

    // Either worker thread: marks the device gone and reports CE_HANGUP
    // through onError, once per opening.
    void postHangUp(std::uint64_t gen);

    // Receive thread.
    void receiveLoop(std::uint64_t gen, int portFd, int stopFd, std::int32_t portNumber);
    bool readAndDeliver(std::uint64_t gen, int portFd, bool& hungUp);
    bool deliverSync(std::uint64_t gen);

    // Transmit thread.
    void transmitLoop(std::uint64_t gen, int portFd, int stopFd, std::int32_t portNumber);
};

// Lives in the GUI thread; runs what the worker threads post.
class TezComDispatcher : public QObject {
public:
    explicit TezComDispatcher(ComPort::Impl* owner) : owner_(owner) {}

    // A synchronous data notification: posted at high priority so that it
    // overtakes queued notifications still waiting, as a sent message would.
    class SyncEvent : public QEvent {
    public:
        SyncEvent(std::uint64_t gen, std::uint64_t id) : QEvent(eventType()), gen(gen), id(id) {}
        static QEvent::Type eventType();
        std::uint64_t gen;
        std::uint64_t id;
    };

protected:
    void customEvent(QEvent* event) override;

private:
    ComPort::Impl* owner_;
};

template <class F> bool ComPort::Impl::guard(F&& handler) {
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception& e) {
        if (onBGException) {
            try {
                PortExceptionEvent report = onBGException;
                report(Q, e);
            } catch (const std::exception&) {
                // An exception from the exception handler ends here too.
            }
        }
        return false;
    }
}
