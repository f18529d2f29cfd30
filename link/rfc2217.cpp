/*
 * Turns line settings into COM-PORT requests for a port server and keeps account of its answers.
 * The settings become a full, ordered list of requests, and a change of settings is found by
 * comparing two such lists. Each request carries its own readable text, made from the very bytes
 * it sends, so messages need no second look at the settings. A request has to be entered with
 * sent() before confirmed() can match an answer to it; what is answered leaves the pending list,
 * and a differing value is noted as a refusal.
 */
#include "rfc2217.h"

#include "telnet.h"

#include <QStringList>

#include <algorithm>

namespace {

using namespace rfc2217;

// SET-CONTROL values come in groups that each set one thing; a
// confirmation answers the request of its group.
int controlGroup(std::uint8_t value) {
    // The group number serves only for comparison with another value's group. All these settings
    // share one command, so without it an answer RTS_ON (11, group 3) could settle a waiting
    // DTR_ON (8, group 2).
    switch (value) {
    case 0:
    case FLOW_OUT_NONE:
    case FLOW_OUT_XONXOFF:
    case FLOW_OUT_HARDWARE:
    case 17:
    case FLOW_OUT_DSR:
        return 0;
    case 4:
    case 5:
    case 6:
        return 1;
    case 7:
    case DTR_ON:
    case DTR_OFF:
        return 2;
    case 10:
    case RTS_ON:
    case RTS_OFF:
        return 3;
    default:
        return 4; // inbound flow control, 13 to 16 and 18
    }
}

// An empty value reads as 0 instead of being indexed, since a server's answer may carry no byte.
std::uint8_t byteOf(const QByteArray& value) {
    return value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
}

QByteArray oneByte(std::uint8_t value) {
    return QByteArray(1, static_cast<char>(value));
}

// Most significant byte first: 19200 is 0x4B00 and goes out as 00 00 4B 00.
QByteArray baudBytes(std::int32_t rate) {
    const auto r = static_cast<std::uint32_t>(rate);
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((r >> (24 - 8 * i)) & 0xFF);
    return out;
}

// Counts from 1; rfc2217ValueText takes 1 off again to index its names.
std::uint8_t parityValue(Parity parity) {
    switch (parity) {
    case Parity::None:
        return 1;
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::Mark:
        return 4;
    case Parity::Space:
        return 5;
    }
    return 1;
}

// The codes do not follow the length: 1.5 stop bits is 3, after 2 stop bits.
std::uint8_t stopValue(StopBits bits) {
    switch (bits) {
    case StopBits::One:
        return 1;
    case StopBits::Two:
        return 2;
    case StopBits::OnePointFive:
        return 3;
    }
    return 1;
}

Rfc2217Request request(std::uint8_t command, const QByteArray& value, bool lineState = false) {
    return {command, value, rfc2217ValueText(command, value), lineState};
}

} // namespace

QByteArray Rfc2217Request::wire() const {
    return telnetSubnegotiation(telnet::OPTION_COM_PORT, oneByte(command) + value);
}

std::vector<Rfc2217Request> rfc2217SettingRequests(const TezLineSettings& s) {
    using namespace TezFlowBits;
    std::vector<Rfc2217Request> out;
    out.push_back(request(SET_BAUDRATE, baudBytes(s.baudrate)));
    out.push_back(request(SET_DATASIZE, oneByte(s.byteSize)));
    out.push_back(request(SET_PARITY, oneByte(parityValue(s.parity))));
    out.push_back(request(SET_STOPSIZE, oneByte(stopValue(s.stopBits))));

    const std::int32_t dtr = s.flags & dtrControlMask;
    const std::int32_t rts = s.flags & rtsControlMask;
    const bool xon = (s.flags & xonXoff) != 0;
    // One value has to stand for the whole output flow control, so when several flags are set CTS
    // wins over DSR, and DSR over XON/XOFF.
    const std::uint8_t out_flow = (s.flags & outxCtsFlow)   ? FLOW_OUT_HARDWARE
                                  : (s.flags & outxDsrFlow) ? FLOW_OUT_DSR
                                  : xon                     ? FLOW_OUT_XONXOFF
                                                            : FLOW_OUT_NONE;
    // Here too only one can be asked for: an RTS handshake wins over a DTR handshake, and that
    // over XON/XOFF.
    const std::uint8_t in_flow = rts == rtsControlHandshake   ? FLOW_IN_HARDWARE
                                 : dtr == dtrControlHandshake ? FLOW_IN_DTR
                                 : xon                        ? FLOW_IN_XONXOFF
                                                              : FLOW_IN_NONE;
    out.push_back(request(SET_CONTROL, oneByte(out_flow)));
    out.push_back(request(SET_CONTROL, oneByte(in_flow)));
    // 0 is the field's "off" state, so both fixed states give a request and a handshake gives
    // none. With RTS under handshake the list has FLOW_IN_HARDWARE but neither RTS_ON nor RTS_OFF.
    if (dtr == dtrControlEnable || dtr == 0)
        out.push_back(request(SET_CONTROL, oneByte(dtr ? DTR_ON : DTR_OFF), true));
    if (rts == rtsControlEnable || rts == 0)
        out.push_back(request(SET_CONTROL, oneByte(rts ? RTS_ON : RTS_OFF), true));
    return out;
}

std::vector<Rfc2217Request> rfc2217ChangedRequests(const TezLineSettings& before,
                                                   const TezLineSettings& after) {
    const std::vector<Rfc2217Request> old = rfc2217SettingRequests(before);
    std::vector<Rfc2217Request> changed;
    // Keeps the order of the full list. The value must be compared along with the command, because
    // flow control, DTR and RTS all use SET_CONTROL. If only the rate differs, the result is the
    // one rate request; equal settings give an empty list.
    for (const Rfc2217Request& r : rfc2217SettingRequests(after)) {
        const bool same = std::any_of(old.begin(), old.end(), [&](const Rfc2217Request& o) {
            return o.command == r.command && o.value == r.value;
        });
        if (!same)
            changed.push_back(r);
    }
    return changed;
}

Rfc2217Request rfc2217PurgeRequest(std::uint8_t what) {
    return request(PURGE_DATA, oneByte(what));
}

Rfc2217Request rfc2217LineStateMaskRequest(std::uint8_t mask) {
    // ser2net answers it with a line state report, not a confirmation.
    return request(SET_LINESTATE_MASK, oneByte(mask), true);
}

QString rfc2217ValueText(std::uint8_t command, const QByteArray& value) {
    const std::uint8_t b = byteOf(value);
    switch (command) {
    case SET_BAUDRATE: {
        // Puts the four bytes back together, the reverse of baudBytes: 00 00 25 80 becomes 0x2580,
        // 9600 baud. Bytes past the fourth are ignored, as they would shift the rate out.
        std::uint32_t rate = 0;
        for (const char c : value.left(4))
            rate = (rate << 8) | static_cast<std::uint8_t>(c);
        return QStringLiteral("%1 baud").arg(rate);
    }
    case SET_DATASIZE:
        return QStringLiteral("%1 data bits").arg(b);
    case SET_PARITY: {
        static const char* const names[] = {"no", "odd", "even", "mark", "space"};
        // The value may come from the server, so its range is checked before it indexes the names;
        // others are shown as a number.
        return b >= 1 && b <= 5 ? QStringLiteral("%1 parity").arg(names[b - 1])
                                : QStringLiteral("parity %1").arg(b);
    }
    case SET_STOPSIZE:
        return b == 1   ? QStringLiteral("1 stop bit")
               : b == 2 ? QStringLiteral("2 stop bits")
               : b == 3 ? QStringLiteral("1.5 stop bits")
                        : QStringLiteral("stop size %1").arg(b);
    case SET_CONTROL:
        switch (b) {
        case FLOW_OUT_NONE:
            return QStringLiteral("no output flow control");
        case FLOW_OUT_XONXOFF:
            return QStringLiteral("XON/XOFF output flow control");
        case FLOW_OUT_HARDWARE:
            return QStringLiteral("CTS output flow control");
        case FLOW_OUT_DSR:
            return QStringLiteral("DSR output flow control");
        case DTR_ON:
            return QStringLiteral("DTR on");
        case DTR_OFF:
            return QStringLiteral("DTR off");
        case RTS_ON:
            return QStringLiteral("RTS on");
        case RTS_OFF:
            return QStringLiteral("RTS off");
        case FLOW_IN_NONE:
            return QStringLiteral("no input flow control");
        case FLOW_IN_XONXOFF:
            return QStringLiteral("XON/XOFF input flow control");
        case FLOW_IN_HARDWARE:
            return QStringLiteral("RTS input flow control");
        case FLOW_IN_DTR:
            return QStringLiteral("DTR input flow control");
        default:
            return QStringLiteral("control setting %1").arg(b);
        }
    case PURGE_DATA:
        return QStringLiteral("purging its buffers");
    case SET_LINESTATE_MASK:
        return QStringLiteral("line error reports");
    default:
        return QStringLiteral("COM-PORT command %1").arg(command);
    }
}

void Rfc2217Confirmations::sent(const Rfc2217Request& request) {
    pending_.push_back(request);
}

bool Rfc2217Confirmations::confirmed(std::uint8_t command, const QByteArray& value) {
    // Takes the oldest match. With 9600 and then 19200 baud both waiting, the first rate answer
    // settles 9600 and the next one 19200.
    const auto answered = std::find_if(pending_.begin(), pending_.end(), [&](const auto& r) {
        if (r.command != command)
            return false;
        return command != SET_CONTROL ||
               controlGroup(byteOf(r.value)) == controlGroup(byteOf(value));
    });
    if (answered == pending_.end())
        return false;
    // A line-state request may be answered with the query value of its
    // group (7, 10): the server cannot tell, which is no refusal.
    const bool unknown = command == SET_CONTROL && answered->lineState &&
                         (byteOf(value) == 7 || byteOf(value) == 10);
    // A refusal also settles its request: it is noted here and no longer counts as waiting. The
    // erase comes last because answered points into pending_.
    if (answered->value != value && !unknown)
        refusals_.push_back(answered->what + " (it uses " + rfc2217ValueText(command, value) + ")");
    pending_.erase(answered);
    return true;
}

// With false, a server that never confirms DTR or RTS does not hold the caller up: only the other
// requests count.
bool Rfc2217Confirmations::waiting(bool lineStatesToo) const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](const auto& r) { return lineStatesToo || !r.lineState; });
}

// The flag selects one kind, not both: true gives just the line states, false just the rest.
std::vector<QString> Rfc2217Confirmations::unconfirmed(bool lineStates) const {
    std::vector<QString> out;
    for (const Rfc2217Request& r : pending_)
        if (r.lineState == lineStates)
            out.push_back(r.what);
    return out;
}

// An answer that arrives after this matches nothing, and confirmed() returns false, until another
// request is sent.
void Rfc2217Confirmations::clear() {
    pending_.clear();
    refusals_.clear();
}
