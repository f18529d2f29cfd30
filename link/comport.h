// ComPort: the program's own RS-232 port component, on Qt's QSerialPort.
//
// Thread rules
// - Everything runs on the thread that created the component (the GUI
//   thread): configuration, open, close, send, receive, every handler. There
//   are no threads of its own; QSerialPort wakes the event loop once per read.
// - onDataAvailable in raw, line and threshold mode is called while the
//   received bytes are being handled, again at once while offered bytes
//   remain; a handler that takes nothing is offered them again after the
//   events that are waiting. Data arriving while a handler runs a nested
//   event loop is offered after that handler has returned.
// - onDataSent, onSendProgress, onCtsChanged, onDsrChanged, onError and
//   onDataAvailable in time-out mode run from the event loop, one at a time.
// - An exception from a handler goes to onBGException, or is dropped. When
//   onDataAvailable raises on an offer, that offer (one line in line mode) is
//   dropped, so a failing handler is not called for ever.
// - Settings the receive or send loop could not advance with are refused
//   with ComPortError naming the setting: an empty lineEnd in line mode and
//   rxThresholdAmount < 1 in threshold mode (checked at setOpen(true) and
//   whenever the combination takes effect while open), and txBuffer 0.
// - A send goes straight to the driver unless earlier bytes wait. A chunk's
//   drain is watched only while onSendProgress or onDataSent is set or bytes
//   queue behind it; otherwise the next send does not wait for it (the
//   driver keeps the order), and polling costs no drain check.
// - Closing drops what is still queued for sending, and a reopened port
//   ignores every report that belonged to an earlier opening.
// - A hang-up (an unplugged adapter, a closed pty master) closes the port,
//   with the final hand-over of a normal close, and is then reported once
//   through onError with CE_HANGUP.
// - Received data are bounded: the component holds at most RX_LIMIT bytes
//   that no handler has taken (or RxThresholdAmount when that is larger).
//   When the bound is reached, line mode offers the line received so far as
//   it stands (without its end; the rest of it follows as further lines),
//   time-out mode offers the block at once without waiting for the quiet
//   gap, and raw and threshold mode drop what does not fit beside the bytes
//   the handler left. Each such run is reported once through onError with
//   CE_RXLIMIT (again only after a line end, a quiet gap or a taken offer).
// - A port whose port-directory entry is a link to rfc2217://HOST:PORT or
//   socket://HOST:PORT is reached across the network (see netport.h) with
//   the same receive modes, transmit queue, hang-up and events. Its open
//   cannot complete at once: setOpen(true) starts the connection and the
//   port stays closed (opening() is true) until a later setOpen(true) finds
//   it ready, or raises NetPortError when it failed.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QStringList>

constexpr const char* TEZ_COMMVERSION = "1.17";

class ComPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A network port could not be opened: "Cannot open port '<path>': <reason>".
// WaitingHelps tells whether trying again later may succeed (a server not
// running yet), as a missing device may come back.
class NetPortError : public ComPortError {
public:
    NetPortError(const QString& path, const QString& reason, bool waitingHelps);
    const QString& reason() const { return reason_; }
    bool waitingHelps() const { return waitingHelps_; }

private:
    QString reason_;
    bool waitingHelps_;
};

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };
enum DtrControl { dtrDisable, dtrEnable, dtrHandshake };
enum RtsControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

enum PortOption : unsigned {
    EventCtsDsr = 1u << 0,
    EventError = 1u << 1,
    DontUseInternalBuffer = 1u << 2,
};
using PortOptions = unsigned; // set of PortOption bits

class ComPort;

using NotifyEvent = std::function<void(ComPort* sender)>;
using PortLineEvent = std::function<void(ComPort* sender, bool state)>;
using PortErrEvent = std::function<void(ComPort* sender, std::uint32_t error)>;
using PortSendProgressEvent = std::function<void(ComPort* sender, std::int32_t count)>;
using PortExceptionEvent = std::function<void(ComPort* sender, const std::exception& e)>;

// Flow-control settings of a port; each setter applies at once while the
// owning port is open. flags() is the Windows-style DCB flags word the
// settings are kept in (0x1011 at creation).
class FlowCtrl {
public:
    explicit FlowCtrl(ComPort* comPort);

    std::int32_t flags() const { return flags_; }

    bool rxDsrSensivity() const { return rxDsrSensivity_; }
    void setRxDsrSensivity(bool value);
    DtrControl rxDtrControl() const { return rxDtrControl_; }
    void setRxDtrControl(DtrControl value);
    RtsControl rxRtsControl() const { return rxRtsControl_; }
    void setRxRtsControl(RtsControl value);
    bool txContinueXoff() const { return txContinueXoff_; }
    void setTxContinueXoff(bool value);
    bool txCtsFlow() const { return txCtsFlow_; }
    void setTxCtsFlow(bool value);
    bool txDsrFlow() const { return txDsrFlow_; }
    void setTxDsrFlow(bool value);
    bool xonXoff() const { return xonOff_; }
    void setXonXoff(bool value);

private:
    void changeCommState();

    std::int32_t flags_ = 0x1011;
    ComPort* comPort_;
    DtrControl rxDtrControl_ = dtrEnable;
    RtsControl rxRtsControl_ = rtsEnable;
    bool rxDsrSensivity_ = false;
    bool txContinueXoff_ = false;
    bool txCtsFlow_ = false;
    bool txDsrFlow_ = false;
    bool xonOff_ = false;
};

class ComPort : public QObject {
    Q_OBJECT
public:
    // Error code passed to onError when the device hangs up (an unplugged
    // USB adapter, a closed pty master). It lies outside the Windows CE_*
    // line-error bits, so handlers can tell it apart.
    static constexpr std::uint32_t CE_HANGUP = 0x80000000u;
    // Error code passed to onError when received data reached the bound
    // RX_LIMIT (see the thread rules above). Also outside the CE_* bits.
    static constexpr std::uint32_t CE_RXLIMIT = 0x40000000u;
    static constexpr std::uint32_t RX_LIMIT = 64 * 1024;

    explicit ComPort(QObject* owner = nullptr);
    ~ComPort() override;

    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Settings. Baudrate, byteSize, Parity, stopBits and flowCtrl apply at
    // once while open; Port, rxBuffer's queue size and txBuffer apply at the
    // next open.
    std::int32_t baudrate() const;
    void setBaudrate(std::int32_t value);
    std::uint8_t byteSize() const;
    void setByteSize(std::uint8_t value);
    FlowCtrl& flowCtrl();
    QByteArray lineEnd() const;
    void setLineEnd(const QByteArray& value);
    bool lineMode() const;
    void setLineMode(bool value);
    Parity parity() const;
    void setParity(Parity value);
    std::int32_t port() const;
    void setPort(std::int32_t value);
    PortOptions portOptions() const;
    void setPortOptions(PortOptions value);
    std::uint32_t rxBuffer() const;
    void setRxBuffer(std::uint32_t value);
    std::int32_t rxTimeout() const;
    void setRxTimeout(std::int32_t value);
    std::int32_t rxThresholdAmount() const;
    void setRxThresholdAmount(std::int32_t value);
    bool rxThresholdUse() const;
    void setRxThresholdUse(bool value);
    StopBits stopBits() const;
    void setStopBits(StopBits value);
    std::uint32_t txBuffer() const;
    void setTxBuffer(std::uint32_t value);
    QString version() const;
    void setVersion(const QString& value); // ignored: the version is fixed
    std::uint32_t xoffLimit() const;
    std::uint32_t xonLimit() const;

    // Handlers; an empty function removes one.
    void setOnBGException(PortExceptionEvent handler);
    void setOnDataAvailable(NotifyEvent handler);
    void setOnDataSent(NotifyEvent handler);
    void setOnCtsChanged(PortLineEvent handler);
    void setOnDsrChanged(PortLineEvent handler);
    void setOnError(PortErrEvent handler);
    void setOnSendProgress(PortSendProgressEvent handler);

    // Open state. setOpen(true) raises ComPortError "Cannot open port '<path>'"
    // and stays closed when the device cannot be opened. A network port
    // stays closed while its connection is under way (see above);
    // setOpen(false) ends that too.
    bool open() const;
    void setOpen(bool value);
    // A network port's connection is under way.
    bool opening() const;
    // What it is doing, or why the one before it failed: "connecting to
    // portserver-3:2001", "portserver-3:2001 refused the connection".
    QString openingText() const;
    // What the last open found that the port goes on without (a server that
    // confirms no DTR or RTS change); given once per text, empty otherwise.
    QString takeOpenNote();
    // How the transport told the last hang-up ("portserver-3:2001 closed the
    // connection"); empty for a local device.
    QString hangUpReason() const;
    // The device hung up since the port was last opened (reported to onError
    // as CE_HANGUP, once; the port is closed then).
    bool hungUp() const;
    // The open device's descriptor (a network port's socket), -1 while
    // closed: the guard process inherits it to write the safe state should
    // the program die.
    int handle() const;

    // Never blocks: writes at once or queues behind the chunk in flight.
    // Raises ComPortError when the port is closed, after a hang-up too.
    std::uint32_t send(const void* buffer, std::int32_t len);
    std::uint32_t sendStr(const QByteArray& tx);

    // Bytes offered by the current receive notification and not yet taken.
    std::uint32_t getRxCount() const;
    std::uint32_t receive(void* buffer, std::int32_t len);
    QByteArray receiveStr();
    void purgeRx();

    // The device path the current Port number resolves to.
    QString deviceName() const;
    // The device the open port reached, its links resolved at the open (the
    // port's link may lead elsewhere since), or the network port's URL;
    // empty when closed.
    QString openedDevice() const;

private:
    friend class FlowCtrl;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Appends, in ascending order, the numbers (as decimal text) of the ports
// 1..256 that can be opened for exclusive use at this moment. A port held
// open by this program is not listed. A network port is listed without a
// connection being tried: only an open can tell whether its server serves.
void tezEnumAccessiblePorts(QStringList& portList);
