// Port settings to termios, and Linux modem and error state to the
// Windows-style values the component's events carry.
#pragma once

#include "tezcomport.h"

#include <termios.h>

#include <cstdint>

struct TezLineSettings {
    std::int32_t Baudrate = 9600;
    std::uint8_t ByteSize = 8;
    TParity Parity = ptNone;
    TStopBits StopBits = sbOne;
    std::int32_t Flags = 0x1011; // TFlowCtrl's flags word
};

// Bits of the flags word.
namespace TezFlowBits {
constexpr std::int32_t OutxCtsFlow = 0x0004;
constexpr std::int32_t DtrControlMask = 0x0030;
constexpr std::int32_t DtrControlEnable = 0x0010;
constexpr std::int32_t DtrControlHandshake = 0x0020;
constexpr std::int32_t DsrSensitivity = 0x0040;
constexpr std::int32_t TxContinueOnXoff = 0x0080;
constexpr std::int32_t OutxDsrFlow = 0x0008;
constexpr std::int32_t XonXoff = 0x0300;
constexpr std::int32_t RtsControlMask = 0x3000;
constexpr std::int32_t RtsControlEnable = 0x1000;
constexpr std::int32_t RtsControlHandshake = 0x2000;
} // namespace TezFlowBits

// Raw mode (reads return as soon as one byte is there) plus the settings.
// DSR flow and sensitivity and continue-on-XOFF have no termios equivalent
// and are kept in the flags word only. A rate termios has no constant for
// leaves the speed unchanged; the result says whether it was known.
bool TezApplyLineSettings(termios& T, const TezLineSettings& S);

// Modem lines the settings ask to raise (TIOCM_DTR/TIOCM_RTS) and to drop.
struct TezModemLines {
    int Raise = 0;
    int Drop = 0;
};
TezModemLines TezModemLinesFor(std::int32_t Flags);

// TIOCMGET bits to the modem status word of the CTS/DSR events
// (CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80).
std::uint32_t TezWindowsModemStatus(int Tiocm);

// Line error counters (TIOCGICOUNT) that grew since the last look, as the
// CE_* error flags OnError reports.
struct TezLineCounters {
    int Frame = 0;
    int Overrun = 0;
    int Parity = 0;
    int Brk = 0;
    int BufOverrun = 0;
};
std::uint32_t TezLineErrorFlags(const TezLineCounters& Before, const TezLineCounters& Now);
