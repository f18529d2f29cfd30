/*
 * Translates between the component's port settings and the Linux serial interface, keeping no
 * state and making no system calls. One function edits a termios in place, and another sorts the
 * flags word into modem lines to raise or drop, which a termios does not carry and the caller must
 * set separately. The other two go the opposite way, turning modem bits and error counters into
 * Windows-style status words.
 */
#include "serialtermios.h"

#include <sys/ioctl.h>

namespace {

struct BaudEntry {
    std::int32_t rate;
    speed_t constant;
};

const BaudEntry baudTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Any size other than 5, 6 or 7 falls to eight data bits, so 0 or 9 gives CS8 too.
tcflag_t sizeFlag(std::uint8_t byteSize) {
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

} // namespace

bool tezApplyLineSettings(termios& t, const TezLineSettings& s) {
    // Has to come first: it clears parity and XON/XOFF output control and sets eight data bits, so
    // a later call would undo the settings below.
    cfmakeraw(&t);
    // A read returns what is there at once (as QSerialPort sets it), so a
    // read of 0 bytes after a readable wake-up means the line hung up.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // CREAD turns the receiver on; CLOCAL makes the driver ignore carrier, so a device that does
    // not drive that line can still be used.
    t.c_cflag |= CREAD | CLOCAL;

    // The size is a multi-bit field: without clearing it, CS7 added to the CS8 just set would
    // still read as CS8.
    t.c_cflag &= ~CSIZE;
    t.c_cflag |= sizeFlag(s.byteSize);

    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (s.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        t.c_cflag |= PARENB;
        break;
    case Parity::Mark:
        // CMSPAR fixes the parity bit instead of computing it; PARODD then picks its value, 1 for
        // mark and 0 for space.
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }

    // With five data bits two stop bits are one and a half on the line.
    if (s.stopBits == StopBits::One)
        t.c_cflag &= ~CSTOPB;
    else
        t.c_cflag |= CSTOPB;

    // RTS control is a two-bit value, so the whole field is compared: 0x3000 contains the
    // handshake bit 0x2000 but is a different mode.
    const bool rtsHandshake =
        (s.flags & TezFlowBits::rtsControlMask) == TezFlowBits::rtsControlHandshake;
    // Linux has one switch for both directions, so asking for either half turns on both.
    if ((s.flags & TezFlowBits::outxCtsFlow) || rtsHandshake)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~CRTSCTS;

    if ((s.flags & TezFlowBits::xonXoff) == TezFlowBits::xonXoff)
        t.c_iflag |= IXON | IXOFF;
    else
        t.c_iflag &= ~(IXON | IXOFF | IXANY);

    // Only an exact rate matches: 19200 finds B19200, 19201 finds nothing. On false, every setting
    // but the speed is already in the termios.
    for (const BaudEntry& e : baudTable) {
        if (e.rate == s.baudrate) {
            cfsetispeed(&t, e.constant);
            cfsetospeed(&t, e.constant);
            return true;
        }
    }
    return false;
}

TezModemLines tezModemLinesFor(std::int32_t flags) {
    // A line in neither mask is to be left alone, as DTR is in handshake mode. The default flags
    // 0x1011 give DTR 0x0010 and RTS 0x1000, so both lines are raised and none dropped.
    TezModemLines lines;
    const std::int32_t dtr = flags & TezFlowBits::dtrControlMask;
    if (dtr == TezFlowBits::dtrControlEnable)
        lines.raise |= TIOCM_DTR;
    else if (dtr == 0)
        lines.drop |= TIOCM_DTR;
    // RTS under hardware handshake belongs to the driver; toggle mode has no
    // termios counterpart and keeps RTS raised.
    const std::int32_t rts = flags & TezFlowBits::rtsControlMask;
    if (rts == 0)
        lines.drop |= TIOCM_RTS;
    else if (rts != TezFlowBits::rtsControlHandshake)
        lines.raise |= TIOCM_RTS;
    return lines;
}

std::uint32_t tezWindowsModemStatus(int tiocm) {
    std::uint32_t status = 0;
    if (tiocm & TIOCM_CTS)
        status |= 0x10;
    if (tiocm & TIOCM_DSR)
        status |= 0x20;
    if (tiocm & TIOCM_RNG)
        status |= 0x40;
    if (tiocm & TIOCM_CAR)
        status |= 0x80;
    return status;
}

// Tests for a difference, not for growth, so a counter that wraps round still registers. The size
// of the step is lost: one framing error or five both give 0x0008.
std::uint32_t tezLineErrorFlags(const TezLineCounters& before, const TezLineCounters& now) {
    std::uint32_t flags = 0;
    if (now.bufOverrun != before.bufOverrun)
        flags |= 0x0001; // CE_RXOVER
    if (now.overrun != before.overrun)
        flags |= 0x0002; // CE_OVERRUN
    if (now.parity != before.parity)
        flags |= 0x0004; // CE_RXPARITY
    if (now.frame != before.frame)
        flags |= 0x0008; // CE_FRAME
    if (now.brk != before.brk)
        flags |= 0x0010; // CE_BREAK
    return flags;
}
