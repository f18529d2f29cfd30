// A serial port across the network: a TCP connection to a serial device
// server, raw (socket://) or as Telnet with the COM-PORT option of RFC 2217
// (rfc2217://), read and written as the port's bytes.
//
// Opening never blocks: start() resolves the host and connects on the event
// loop; state() tells when the connection is ready to carry the port's
// bytes, or why it failed. Over RFC 2217 it is ready once the server has
// confirmed the port's settings and purged its buffers; bytes that came
// before (an answer from an earlier session) are dropped. A raw connection
// is ready after a short settling time, so a server that takes the
// connection only to say it is busy and close it is told apart from one
// that serves it.
//
// A connection that goes silent (the server's host gone, a cable pulled) is
// ended by TCP keepalive and TCP_USER_TIMEOUT within about 8 s and reported
// through hungUp, as is one the server closes. When it ended without a
// close, the server may still hold its session and refuse the next one as
// busy until its own keepalive ends it: a new connection from the same local
// port (handed in as Reuse) makes the server's TCP answer it with a reset,
// which ends the stale session at once.
//
// Thread rules: GUI thread only; everything runs from the event loop.
#pragma once

#include "comport.h"
#include "netportaddress.h"
#include "rfc2217.h"
#include "serialtermios.h"
#include "telnet.h"

#include <QHostAddress>
#include <QIODevice>
#include <QTimer>

#include <array>
#include <cstdint>

class QTcpSocket;

// The local end of a connection.
struct NetPortEndpoint {
    QHostAddress address;
    std::uint16_t port = 0;
};

class NetPort : public QIODevice {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Negotiating, Ready, Failed };
    using Endpoint = NetPortEndpoint;
    // How long a connection may take before it counts as failed, and how
    // long a server has to take up RFC 2217 and confirm the settings.
    static constexpr int CONNECT_TIMEOUT_MS = 5000;
    static constexpr int NEGOTIATION_TIMEOUT_MS = 3000;
    static constexpr int RAW_SETTLE_MS = 100;
    // Keepalive probes after 2 s of silence, 2 s apart, 3 of them; sent
    // data unacknowledged for 8 s ends the connection too.
    static constexpr int KEEPALIVE_IDLE_S = 2;
    static constexpr int KEEPALIVE_INTERVAL_S = 2;
    static constexpr int KEEPALIVE_COUNT = 3;
    static constexpr int USER_TIMEOUT_MS = 8000;

    // LineErrors: ask the server for line error reports (EventError).
    NetPort(const NetPortAddress& address, const TezLineSettings& settings, bool lineErrors,
            QObject* parent = nullptr);
    ~NetPort() override;

    void start(const Endpoint& reuse = {});
    State state() const { return state_; }
    const NetPortAddress& address() const { return address_; }
    // "connecting to portserver-3:2001", while under way.
    QString progressText() const;
    // Why it failed or hung up: "portserver-3:2001 refused the connection".
    QString failure() const { return failure_; }
    // Whether trying again later may succeed (a server not running yet, a
    // host not reachable); a refused setting or a server that is no RFC
    // 2217 server stay as they are.
    bool waitingHelps() const { return waitingHelps_; }
    // What the server does not do but the link goes on without, said once
    // by the open: "portserver-3:2001 does not confirm DTR on, RTS on ...".
    QString note() const { return note_; }
    Endpoint localEnd() const { return localEnd_; }
    // The connection went silent and was ended by time-out: the server may
    // still hold its session.
    bool endedWithoutClose() const { return endedWithoutClose_; }

    // Sends what changed of the settings (RFC 2217; a raw link carries
    // none). A refusal is kept in note().
    void applySettings(const TezLineSettings& settings);
    // Drops what has been received and not read; over RFC 2217 the server
    // drops what its line received and has not sent yet, too.
    void purgeInput();
    // The socket, -1 when there is none: the guard process inherits it.
    int socketHandle() const;
    // The modem lines as the server last reported them, in the Windows
    // modem status bits; -1 while it has reported none.
    int modemStatus() const { return modemStatus_; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    // Ends the connection for every holder of the socket (the guard
    // process holds a copy): the server sees it end and takes a new one.
    void close() override;

signals:
    // Ready or Failed has been reached.
    void settled();
    // The ready connection ended; Reason says how.
    void hungUp(const QString& reason);
    // Status in the Windows modem status bits; Changed the bits that moved.
    void modemStatusChanged(int status, int changed);
    // Line errors the server reported, as Windows CE_* flags.
    void lineErrorsReported(std::uint32_t flags);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool rfc2217() const { return address_.kind == NetPortAddress::Kind::Rfc2217; }
    void connected();
    void socketReadable();
    // Data for the port once ready; before, only kept for a message.
    void takeData(const QByteArray& data);
    void socketGone();
    void timedOut();
    void fail(const QString& why, bool waitingHelps);
    void becomeReady();
    void hangUp(const QString& why);
    QString socketErrorText() const;
    void setSocketOptions();
    // Sends bytes already in wire form, straight to the socket while
    // nothing waits before them.
    void sendWire(const QByteArray& wire);
    void sendRequest(const Rfc2217Request& request);
    void negotiation(const TelnetCommand& command);
    void subnegotiation(const QByteArray& payload);
    void checkNegotiated(bool timeIsUp);
    QString server() const { return address_.hostAndPort(); }

    NetPortAddress address_;
    TezLineSettings settings_;
    bool lineErrors_ = false;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;
    State state_ = State::Idle;
    QString failure_;
    bool waitingHelps_ = true;
    QString note_;
    Endpoint localEnd_;
    Endpoint reuse_;
    bool endedWithoutClose_ = false;

    // Received data not read yet, and what a server said before it closed
    // during the open ("Port already in use").
    QByteArray received_;
    QByteArray saidBeforeReady_;

    // Telnet state: the options each side has agreed to, and those this
    // side asked for and awaits an answer to (RFC 1143, in short).
    TelnetDecoder decoder_;
    std::array<bool, 256> ours_{};
    std::array<bool, 256> oursAsked_{};
    std::array<bool, 256> theirs_{};
    std::array<bool, 256> theirsAsked_{};
    std::array<bool, 256> theirsRefused_{};
    bool comPortTaken_ = false;
    bool settingsSent_ = false;
    Rfc2217Confirmations confirmations_;
    // The server asked to hold the data (FLOWCONTROL-SUSPEND).
    bool suspended_ = false;
    QByteArray held_;
    int modemStatus_ = -1;
};
