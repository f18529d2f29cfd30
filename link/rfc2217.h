// The COM-PORT option of RFC 2217 as this program uses it: the requests
// that set a port server's line to the port's settings, and the book of
// what the server has confirmed of them.
//
// Every request is confirmed by the server with the value it now uses (its
// command code plus 100). A confirmation with another value is a refusal;
// a request the server passes over gets no confirmation at all (ser2net in
// front of a pseudo-terminal confirms no DTR or RTS change, measured).
#pragma once

#include "serialtermios.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace rfc2217 {
// Client to server; the server answers with the same code plus SERVER.
constexpr std::uint8_t SIGNATURE = 0;
constexpr std::uint8_t SET_BAUDRATE = 1;
constexpr std::uint8_t SET_DATASIZE = 2;
constexpr std::uint8_t SET_PARITY = 3;
constexpr std::uint8_t SET_STOPSIZE = 4;
constexpr std::uint8_t SET_CONTROL = 5;
constexpr std::uint8_t NOTIFY_LINESTATE = 6;
constexpr std::uint8_t NOTIFY_MODEMSTATE = 7;
constexpr std::uint8_t FLOWCONTROL_SUSPEND = 8;
constexpr std::uint8_t FLOWCONTROL_RESUME = 9;
constexpr std::uint8_t SET_LINESTATE_MASK = 10;
constexpr std::uint8_t SET_MODEMSTATE_MASK = 11;
constexpr std::uint8_t PURGE_DATA = 12;
constexpr std::uint8_t SERVER = 100;

// SET-CONTROL values.
constexpr std::uint8_t FLOW_OUT_NONE = 1;
constexpr std::uint8_t FLOW_OUT_XONXOFF = 2;
constexpr std::uint8_t FLOW_OUT_HARDWARE = 3;
constexpr std::uint8_t DTR_ON = 8;
constexpr std::uint8_t DTR_OFF = 9;
constexpr std::uint8_t RTS_ON = 11;
constexpr std::uint8_t RTS_OFF = 12;
constexpr std::uint8_t FLOW_IN_NONE = 14;
constexpr std::uint8_t FLOW_IN_XONXOFF = 15;
constexpr std::uint8_t FLOW_IN_HARDWARE = 16;
constexpr std::uint8_t FLOW_IN_DTR = 18;
constexpr std::uint8_t FLOW_OUT_DSR = 19;

// PURGE-DATA: the server's buffer of what its serial line received, or
// that and its buffer of what it is to send.
constexpr std::uint8_t PURGE_RECEIVED = 1;
constexpr std::uint8_t PURGE_BOTH = 3;

// NOTIFY-LINESTATE bits that are line errors; they sit where the Windows
// CE_* flags have them (overrun 0x02, parity 0x04, framing 0x08, break 0x10).
constexpr std::uint8_t LINE_ERRORS = 0x1E;
// NOTIFY-MODEMSTATE bits of the lines themselves; they sit where the Windows
// modem status has them (CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80).
constexpr std::uint8_t MODEM_LINES = 0xF0;
} // namespace rfc2217

// One request the server is to confirm.
struct Rfc2217Request {
    std::uint8_t command = 0;
    QByteArray value;
    // What it asks for, for messages: "19200 baud", "DTR on".
    QString what;
    // DTR, RTS or the line error reports: a server that does not confirm
    // these is still usable.
    bool lineState = false;

    // IAC SB COM-PORT-OPTION command value IAC SE, escaped.
    QByteArray wire() const;
};

// The requests for Settings, in the order RFC 2217 recommends (rate, data
// bits, parity, stop bits), then flow control and the DTR and RTS lines.
// A line under handshake, or RTS toggled for transmission, is left to the
// server: a request for it could only fight the handshake. DTR and RTS are
// asked for once, for the state they are to have, and after the flow
// control, which on some servers resets them: they never go through the
// opposite state.
std::vector<Rfc2217Request> rfc2217SettingRequests(const TezLineSettings& settings);
// The requests for what changed between Before and After.
std::vector<Rfc2217Request> rfc2217ChangedRequests(const TezLineSettings& before,
                                                   const TezLineSettings& after);
// Both buffers at the open; only what the line received for purgeRx.
Rfc2217Request rfc2217PurgeRequest(std::uint8_t what = rfc2217::PURGE_BOTH);
Rfc2217Request rfc2217LineStateMaskRequest(std::uint8_t mask);

// What a server has confirmed of the requests sent to it.
class Rfc2217Confirmations {
public:
    void sent(const Rfc2217Request& request);
    // A confirmation (server command code less SERVER) came; false when it
    // answers no request waiting (the server reports a change of its own).
    bool confirmed(std::uint8_t command, const QByteArray& value);
    // Requests still waiting for their confirmation.
    bool waiting(bool lineStatesToo = true) const;
    // "19200 baud (it uses 9600 baud)", one per refusal, in order.
    const std::vector<QString>& refusals() const { return refusals_; }
    // What was asked for and never confirmed, line states apart or only.
    std::vector<QString> unconfirmed(bool lineStates) const;
    void clear();

private:
    std::deque<Rfc2217Request> pending_;
    std::vector<QString> refusals_;
};

// The text for a value the server confirmed of Command ("9600 baud").
QString rfc2217ValueText(std::uint8_t command, const QByteArray& value);
