/*
 * Splits a received Telnet byte stream into serial data and commands, and frames what goes out.
 * The decoder is a state machine that takes one byte at a time; its state, the pending verb and
 * the half-built subnegotiation live in members, so a sequence may break off at any byte and go on
 * in the next call. The builders keep no state and double IAC in data and payload, which the
 * decoder undoes.
 */
#include "telnet.h"

namespace {

// A subnegotiation of the COM-PORT option is a few bytes; a server that
// sends more without its end gets no more memory for it.
constexpr qsizetype SUB_LIMIT = 1024;
constexpr char CR = '\r';

} // namespace

void TelnetDecoder::feed(const QByteArray& bytes, QByteArray& data,
                         std::vector<TelnetCommand>& commands) {
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::Cr:
            state_ = State::Data;
            // The CR itself was already passed on, so only the NUL is dropped. Any other byte is
            // handled as ordinary data, so CR IAC still starts a command.
            if (b == 0)
                break; // CR NUL is a bare CR
            [[fallthrough]];
        case State::Data:
            if (b == telnet::IAC) {
                state_ = State::Iac;
            } else {
                data += c;
                if (!binary_ && c == CR)
                    state_ = State::Cr;
            }
            break;
        case State::Iac:
            if (b == telnet::IAC) {
                data += c;
                state_ = State::Data;
            } else if (b == telnet::WILL || b == telnet::WONT || b == telnet::DO ||
                       b == telnet::DONT) {
                verb_ = b;
                state_ = State::Verb;
            } else if (b == telnet::SB) {
                sub_ = TelnetCommand{telnet::SB, 0, {}};
                // While a subnegotiation is open, verb_ serves as a marker: 0 until the option
                // byte has come, SB once payload follows.
                verb_ = 0; // the option byte is still to come
                state_ = State::Sub;
            } else {
                state_ = State::Data;
            }
            break;
        case State::Verb:
            // data.size() also counts what the caller's buffer held before this call.
            commands.push_back(TelnetCommand{verb_, b, {}, data.size()});
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == telnet::IAC) {
                state_ = State::SubIac;
            } else if (verb_ == 0) {
                sub_.option = b;
                verb_ = telnet::SB;
            } else if (sub_.payload.size() < SUB_LIMIT) {
                // Bytes past the limit are dropped, but the state stays, so the end is still found
                // and the command delivered with its payload cut short.
                sub_.payload += c;
            }
            break;
        case State::SubIac:
            if (b == telnet::IAC) {
                if (sub_.payload.size() < SUB_LIMIT)
                    sub_.payload += c;
                state_ = State::Sub;
            } else if (b == telnet::SE) {
                sub_.dataBefore = data.size();
                commands.push_back(std::move(sub_));
                sub_ = {};
                state_ = State::Data;
            } else {
                // IAC and a command inside a subnegotiation: it ended there.
                sub_.dataBefore = data.size();
                commands.push_back(std::move(sub_));
                sub_ = {};
                state_ = State::Iac;
                const char again = c;
                // The byte is fed again as the one after an IAC: IAC SB 44 1 IAC WILL 0 yields the
                // subnegotiation, then WILL 0. The Iac state never feeds again, so this goes one
                // level deep.
                feed(QByteArray(&again, 1), data, commands);
            }
            break;
        }
    }
}

QByteArray telnetEscape(const QByteArray& data, bool binary) {
    QByteArray out;
    out.reserve(data.size() + 8);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        out += c;
        // A CR that ends the data also gets a NUL, as the next byte is not known here: "A\r\n"
        // stays as it is, "A\r" becomes A CR NUL.
        if (static_cast<std::uint8_t>(c) == telnet::IAC)
            out += c;
        else if (!binary && c == CR && (i + 1 >= data.size() || data[i + 1] != '\n'))
            out += '\0';
    }
    return out;
}

QByteArray telnetNegotiation(std::uint8_t verb, std::uint8_t option) {
    QByteArray out;
    out += static_cast<char>(telnet::IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
    return out;
}

QByteArray telnetSubnegotiation(std::uint8_t option, const QByteArray& payload) {
    QByteArray out;
    out += static_cast<char>(telnet::IAC);
    out += static_cast<char>(telnet::SB);
    out += static_cast<char>(option);
    // Escaped in binary mode, so a CR in the payload gains no NUL.
    out += telnetEscape(payload);
    out += static_cast<char>(telnet::IAC);
    out += static_cast<char>(telnet::SE);
    return out;
}
