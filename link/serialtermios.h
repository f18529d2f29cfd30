// Port settings to termios, and Linux modem and error state to the
// Windows-style values the component's events carry.
#pragma once

#include "comport.h"

#include <termios.h>

#include <cstdint>

struct TezLineSettings {
    std::int32_t baudrate = 9600;
    std::uint8_t byteSize = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    std::int32_t flags = 0x1011; // flowCtrl's flags word
};

// Bits of the flags word.
namespace TezFlowBits {
constexpr std::int32_t outxCtsFlow = 0x0004;
constexpr std::int32_t dtrControlMask = 0x0030;
constexpr std::int32_t dtrControlEnable = 0x0010;
constexpr std::int32_t dtrControlHandshake = 0x0020;
constexpr std::int32_t dsrSensitivity = 0x0040;
constexpr std::int32_t txContinueOnXoff = 0x0080;
constexpr std::int32_t outxDsrFlow = 0x0008;
constexpr std::int32_t xonXoff = 0x0300;
constexpr std::int32_t rtsControlMask = 0x3000;
constexpr std::int32_t rtsControlEnable = 0x1000;
constexpr std::int32_t rtsControlHandshake = 0x2000;
} // namespace TezFlowBits

// Raw mode (a read returns what is there without waiting) plus the settings.
// DSR flow and sensitivity and continue-on-XOFF have no termios equivalent
// and are kept in the flags word only. A rate termios has no constant for
// leaves the speed unchanged; the result says whether it was known.
bool tezApplyLineSettings(termios& t, const TezLineSettings& s);

// Modem lines the settings ask to raise (TIOCM_DTR/TIOCM_RTS) and to drop.
struct TezModemLines {
    int raise = 0;
    int drop = 0;
};
TezModemLines tezModemLinesFor(std::int32_t flags);

// TIOCMGET bits to the modem status word of the CTS/DSR events
// (CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80).
std::uint32_t tezWindowsModemStatus(int tiocm);

// Line error counters (TIOCGICOUNT) that grew since the last look, as the
// CE_* error flags onError reports.
struct TezLineCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufOverrun = 0;
};
std::uint32_t tezLineErrorFlags(const TezLineCounters& before, const TezLineCounters& now);
