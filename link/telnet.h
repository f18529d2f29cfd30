// The Telnet framing of an RFC 2217 link (RFC 854, RFC 855): data bytes with
// the IAC byte doubled, option negotiation and subnegotiation.
//
// TelnetDecoder takes the received bytes in whatever pieces they come and
// splits them into data and commands; a command split across two reads is
// completed by the second. Plain functions build what is sent.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace telnet {
constexpr std::uint8_t IAC = 255;
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t DO = 253;
constexpr std::uint8_t WONT = 252;
constexpr std::uint8_t WILL = 251;
constexpr std::uint8_t SB = 250;
constexpr std::uint8_t SE = 240;

constexpr std::uint8_t OPTION_BINARY = 0;
constexpr std::uint8_t OPTION_SUPPRESS_GO_AHEAD = 3;
constexpr std::uint8_t OPTION_COM_PORT = 44;
} // namespace telnet

struct TelnetCommand {
    // telnet::WILL, WONT, DO, DONT (Option set) or telnet::SB (Option and
    // Payload, its IAC bytes no longer doubled).
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    QByteArray payload;
    // How many bytes of the data came before it (the data size when it
    // completed): what came before a command may have to be treated apart
    // from what came after.
    qsizetype dataBefore = 0;
};

class TelnetDecoder {
public:
    // Appends the data bytes among Bytes to Data and the commands to
    // Commands, in the order they came. Other commands (NOP, GA, ...) carry
    // nothing for a serial line and are passed over.
    void feed(const QByteArray& bytes, QByteArray& data, std::vector<TelnetCommand>& commands);
    // Outside binary mode a CR is sent as CR NUL (RFC 854): the NUL is
    // dropped on the way in.
    void setBinary(bool binary) { binary_ = binary; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac, Cr };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    TelnetCommand sub_;
    bool binary_ = false;
};

// Data with every IAC doubled; outside binary mode also a CR not followed by
// LF as CR NUL.
QByteArray telnetEscape(const QByteArray& data, bool binary = true);
QByteArray telnetNegotiation(std::uint8_t verb, std::uint8_t option);
QByteArray telnetSubnegotiation(std::uint8_t option, const QByteArray& payload);
