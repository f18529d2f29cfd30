// Inside of ComPort: QSerialPort (or, for a port-directory entry that names
// a network port, NetPort) does the transport on the GUI thread; this holds
// the receive modes, the transmit queue and the watches around it.
//
// A QSerialPort or NetPort is made for each opening and retired at close.
// Everything it reports is connected through `context`, so destroying the
// component (or closing the port) cuts every connection and every queued
// call of an earlier opening; `generation` tells a call which opening it
// belongs to. A network port's connection is made before the opening: it
// waits in `connecting` until an open finds it ready.
#pragma once

#include "comport.h"
#include "netport.h"
#include "serialbuffer.h"
#include "serialtermios.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

struct ComPort::Impl {
    explicit Impl(ComPort* owner);
    ~Impl();

    ComPort* Q;

    // Settings.
    std::int32_t baudrate = 9600;
    std::uint8_t byteSize = 8;
    FlowCtrl flow;
    Parity parity = Parity::None;
    std::int32_t port = 0;
    PortOptions portOptions = 0;
    std::uint32_t rxBuffer = 8192;
    std::uint32_t xoffLimit = 8192 / 2;
    std::uint32_t xonLimit = (8192 / 4) * 3;
    StopBits stopBits = StopBits::One;
    std::uint32_t txBuffer = 8192;
    bool lineMode = false;
    bool thresholdUse = false;
    std::int32_t thresholdAmount = 0;
    std::int32_t rxTimeout = 0;
    QByteArray lineEnd{"\r\n"};

    // Handlers.
    PortExceptionEvent onBGException;
    NotifyEvent onDataAvailable;
    NotifyEvent onDataSent;
    PortLineEvent onCtsChanged;
    PortLineEvent onDsrChanged;
    PortErrEvent onError;
    PortSendProgressEvent onSendProgress;

    // Receiver of every connection and queued call; gone with the component.
    std::unique_ptr<QObject> context;

    // Open state.
    bool isOpen = false;
    // A hang-up closed the port since it was last opened, and how it is
    // told (empty: the device hung up).
    bool hungUp = false;
    QString hangUpReason;
    QString openedDevice;
    bool destroying = false;
    std::uint64_t generation = 0;
    // The open transport: device is the one in use, serial or net.
    QIODevice* device = nullptr;
    QSerialPort* serial = nullptr;
    NetPort* net = nullptr;
    int fd = -1;
    // A network port's connection under way, and what the last one that
    // failed said. Reuse is the local end of a connection that went silent,
    // for the next one to the same server.
    std::unique_ptr<NetPort> connecting;
    NetPortAddress netLastAddress;
    QString netLastFailure;
    bool netLastWaitingHelps = true;
    QDeadlineTimer netRetry;
    NetPortAddress reuseFor;
    NetPort::Endpoint reuse;
    // The last note takeOpenNote() gave.
    QString noteSaid;
    // Depth of calls out of QSerialPort's own signals: a port retired inside
    // one is deleted later, as Qt still runs code of it on return.
    int serialCallDepth = 0;
    class SerialCall;

    // Receive side.
    TezCommBuffer rcvBuffer;
    std::uint32_t rxCount = 0;
    bool offering = false;   // an offer loop is running (a handler may nest)
    bool offerAgain = false; // data came while it ran
    bool rxLimitReported = false;

    // Transmit side: inFlight holds the sizes of chunks handed to the port
    // and not yet reported drained, in order. Their drain is watched (the
    // drain timer runs) only while a handler is to hear of it or bytes
    // queue behind them; otherwise the next send forgets them.
    TezTxBuffer txQueue;
    std::deque<std::int32_t> inFlight;
    qint64 inFlightBytes = 0;
    QTimer* drainTimer = nullptr;

    // Modem lines and line errors, watched only when the options ask.
    QTimer* lineWatchTimer = nullptr;
    int modemBits = 0;
    TezLineCounters counters;
    TezLineSettings lineSettings() const;
    bool watchModem = false;
    bool watchErrors = false;
    // A network port's initial line states have been reported.
    bool modemReported = false;

    QTimer* timeoutTimer = nullptr; // exists only while rxTimeout > 0

    void openPort();
    // Opens through a ready network connection, or starts or checks one.
    void openNetwork(const QString& path, const NetPortAddress& address);
    void cancelConnecting();
    // What both transports share once one is open; the new generation.
    std::uint64_t opened();
    void closePort();
    void retireSerial();
    void applyLineSettings();
    void checkModeLimits(bool lineOn, const QByteArray& end, bool thresholdOn,
                         std::int32_t amount) const;
    bool bufferedMode() const;
    std::size_t rxBound() const;

    // Receive.
    void readyRead(std::uint64_t gen);
    // False when the component is gone or the opening is over.
    bool ingest(std::uint64_t gen, const char* data, std::size_t len);
    bool offerReceived(std::uint64_t gen);
    bool offerOverLimit(std::uint64_t gen);
    bool hasOffer();
    bool callDataHandler(bool synchronous);
    void postDataAvailable();
    void reportRxLimit();
    void timeoutTimerTick();
    void setTimerEnabled(bool enabled);

    // Transmit.
    void startWrite(const char* data, std::int32_t len);
    void checkDrained();
    int queuedInDriver() const;
    int drainWaitMs(qint64 bytes) const;
    bool drainHeard() const;
    void watchDrain();
    void forgetUnheardInFlight();
    bool chunkDrained(std::uint64_t gen);

    // Hang-up and the watches.
    void serialError(std::uint64_t gen, QSerialPort::SerialPortError error);
    void transportHungUp(std::uint64_t gen, const QString& reason);
    void netModemStatus(std::uint64_t gen, int status, int changed);
    void startLineWatch();
    void lineWatchTick();
    void reportError(std::uint32_t flags);
    void reportLine(bool cts, std::uint32_t status);

    // Queues a call for the event loop, for this opening (and, unless
    // evenClosed, only while it stays open).
    void post(std::uint64_t gen, std::function<void()> call, bool evenClosed = false);
    // Runs a handler; an exception goes to onBGException or is dropped. False
    // when the handler raised.
    template <class F> bool guard(F&& handler);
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
