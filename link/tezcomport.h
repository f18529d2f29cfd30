// TTezComPort: the program's own RS-232 port component on Linux (termios).
//
// Thread rules
// - Create, configure, open, close, send, receive and destroy on the GUI
//   thread (the thread that created the component). Every handler runs on
//   that thread.
// - One receive thread per open port waits in poll() on the port and on an
//   eventfd that closing signals. It never runs program code: it hands data
//   to the GUI thread through the component's dispatcher object.
// - OnDataAvailable in raw, line and threshold mode is synchronous: the
//   receive thread waits until the handler has returned. Its wait also ends
//   when the port is being closed, so a close on the GUI thread never
//   deadlocks with a delivery in flight.
// - OnDataSent, OnSendProgress, OnCtsChanged, OnDsrChanged, OnError and
//   OnDataAvailable in time-out mode are posted (queued) and run in the
//   order posted when the GUI thread next processes events.
// - Handlers are set through their setters so that the receive thread can
//   see whether one is assigned without a data race.
// - An exception from a handler goes to OnBGException, or is dropped. When
//   OnDataAvailable raises on a synchronous offer, that offer (one line in
//   line mode) is dropped, so a failing handler is not called for ever.
// - Settings the receive or send loop could not advance with are refused
//   with ETezComPort naming the setting: an empty LineEnd in line mode and
//   RxThresholdAmount < 1 in threshold mode (checked at SetOpen(true) and
//   whenever the combination takes effect while open), and TxBuffer 0.
// - Closing drops what is still queued for sending, and a reopened port
//   ignores every report that belonged to an earlier opening.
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

class ETezComPort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TParity { ptNone, ptOdd, ptEven, ptMark, ptSpace };
enum TStopBits { sbOne, sbOne_5, sbTwo };
enum TDtrControl { dtrDisable, dtrEnable, dtrHandshake };
enum TRtsControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

enum TTezPortOption : unsigned {
    EventCtsDsr = 1u << 0,
    EventError = 1u << 1,
    DontUseInternalBuffer = 1u << 2,
};
using TPortOptions = unsigned; // set of TTezPortOption bits

class TTezComPort;

using TNotifyEvent = std::function<void(TTezComPort* Sender)>;
using TPortLineEvent = std::function<void(TTezComPort* Sender, bool State)>;
using TPortErrEvent = std::function<void(TTezComPort* Sender, std::uint32_t Error)>;
using TPortSendProgressEvent = std::function<void(TTezComPort* Sender, std::int32_t Count)>;
using TPortExceptionEvent = std::function<void(TTezComPort* Sender, const std::exception& E)>;

// Flow-control settings of a port; each setter applies at once while the
// owning port is open. Flags() is the Windows-style DCB flags word the
// settings are kept in (0x1011 at creation).
class TFlowCtrl {
public:
    explicit TFlowCtrl(TTezComPort* ComPort);

    std::int32_t Flags() const { return FFlags; }

    bool RxDsrSensivity() const { return FRxDsrSensivity; }
    void SetRxDsrSensivity(bool Value);
    TDtrControl RxDtrControl() const { return FRxDtrControl; }
    void SetRxDtrControl(TDtrControl Value);
    TRtsControl RxRtsControl() const { return FRxRtsControl; }
    void SetRxRtsControl(TRtsControl Value);
    bool TxContinueXoff() const { return FTxContinueXoff; }
    void SetTxContinueXoff(bool Value);
    bool TxCtsFlow() const { return FTxCtsFlow; }
    void SetTxCtsFlow(bool Value);
    bool TxDsrFlow() const { return FTxDsrFlow; }
    void SetTxDsrFlow(bool Value);
    bool XonXoff() const { return FXonOff; }
    void SetXonXoff(bool Value);

private:
    void ChangeCommState();

    std::int32_t FFlags = 0x1011;
    TTezComPort* FComPort;
    TDtrControl FRxDtrControl = dtrEnable;
    TRtsControl FRxRtsControl = rtsEnable;
    bool FRxDsrSensivity = false;
    bool FTxContinueXoff = false;
    bool FTxCtsFlow = false;
    bool FTxDsrFlow = false;
    bool FXonOff = false;
};

class TTezComPort : public QObject {
    Q_OBJECT
public:
    // Error code passed to OnError when the device hangs up (an unplugged
    // USB adapter, a closed pty master). It lies outside the Windows CE_*
    // line-error bits, so handlers can tell it apart.
    static constexpr std::uint32_t CE_HANGUP = 0x80000000u;

    explicit TTezComPort(QObject* AOwner = nullptr);
    ~TTezComPort() override;

    TTezComPort(const TTezComPort&) = delete;
    TTezComPort& operator=(const TTezComPort&) = delete;

    // Settings. Baudrate, ByteSize, Parity, StopBits and FlowCtrl apply at
    // once while open; Port, RxBuffer's queue size and TxBuffer apply at the
    // next open.
    std::int32_t Baudrate() const;
    void SetBaudrate(std::int32_t Value);
    std::uint8_t ByteSize() const;
    void SetByteSize(std::uint8_t Value);
    TFlowCtrl& FlowCtrl();
    QByteArray LineEnd() const;
    void SetLineEnd(const QByteArray& Value);
    bool LineMode() const;
    void SetLineMode(bool Value);
    TParity Parity() const;
    void SetParity(TParity Value);
    std::int32_t Port() const;
    void SetPort(std::int32_t Value);
    TPortOptions PortOptions() const;
    void SetPortOptions(TPortOptions Value);
    std::uint32_t RxBuffer() const;
    void SetRxBuffer(std::uint32_t Value);
    std::int32_t RxTimeout() const;
    void SetRxTimeout(std::int32_t Value);
    std::int32_t RxThresholdAmount() const;
    void SetRxThresholdAmount(std::int32_t Value);
    bool RxThresholdUse() const;
    void SetRxThresholdUse(bool Value);
    TStopBits StopBits() const;
    void SetStopBits(TStopBits Value);
    std::uint32_t TxBuffer() const;
    void SetTxBuffer(std::uint32_t Value);
    QString Version() const;
    void SetVersion(const QString& Value); // ignored: the version is fixed
    std::uint32_t XoffLimit() const;
    std::uint32_t XonLimit() const;

    // Handlers; an empty function removes one.
    void SetOnBGException(TPortExceptionEvent Handler);
    void SetOnDataAvailable(TNotifyEvent Handler);
    void SetOnDataSent(TNotifyEvent Handler);
    void SetOnCtsChanged(TPortLineEvent Handler);
    void SetOnDsrChanged(TPortLineEvent Handler);
    void SetOnError(TPortErrEvent Handler);
    void SetOnSendProgress(TPortSendProgressEvent Handler);

    // Open state. SetOpen(true) raises ETezComPort "Cannot open port '<path>'"
    // and stays closed when the device cannot be opened.
    bool Open() const;
    void SetOpen(bool Value);

    // Never blocks: writes at once or queues behind the chunk in flight.
    std::uint32_t Send(const void* Buffer, std::int32_t Len);
    std::uint32_t SendStr(const QByteArray& Tx);

    // Bytes offered by the current receive notification and not yet taken.
    std::uint32_t GetRxCount() const;
    std::uint32_t Receive(void* Buffer, std::int32_t Len);
    QByteArray ReceiveStr();
    void PurgeRx();

    // The device path the current Port number resolves to.
    QString DeviceName() const;

private:
    friend class TFlowCtrl;
    friend class TezComDispatcher;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Appends, in ascending order, the numbers (as decimal text) of the ports
// 1..256 that can be opened for exclusive use at this moment. A port held
// open by this program is not listed.
void TezEnumAccessiblePorts(QStringList& PortList);
