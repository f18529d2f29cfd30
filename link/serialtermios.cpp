#include "serialtermios.h"

#include <sys/ioctl.h>

namespace {

struct BaudEntry {
    std::int32_t Rate;
    speed_t Constant;
};

const BaudEntry BaudTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t SizeFlag(std::uint8_t ByteSize) {
    switch (ByteSize) {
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

bool TezApplyLineSettings(termios& T, const TezLineSettings& S) {
    cfmakeraw(&T);
    T.c_cc[VMIN] = 1;
    T.c_cc[VTIME] = 0;
    T.c_cflag |= CREAD | CLOCAL;

    T.c_cflag &= ~CSIZE;
    T.c_cflag |= SizeFlag(S.ByteSize);

    T.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (S.Parity) {
    case ptNone:
        break;
    case ptOdd:
        T.c_cflag |= PARENB | PARODD;
        break;
    case ptEven:
        T.c_cflag |= PARENB;
        break;
    case ptMark:
        T.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case ptSpace:
        T.c_cflag |= PARENB | CMSPAR;
        break;
    }

    // With five data bits two stop bits are one and a half on the line.
    if (S.StopBits == sbOne)
        T.c_cflag &= ~CSTOPB;
    else
        T.c_cflag |= CSTOPB;

    const bool RtsHandshake =
        (S.Flags & TezFlowBits::RtsControlMask) == TezFlowBits::RtsControlHandshake;
    if ((S.Flags & TezFlowBits::OutxCtsFlow) || RtsHandshake)
        T.c_cflag |= CRTSCTS;
    else
        T.c_cflag &= ~CRTSCTS;

    if ((S.Flags & TezFlowBits::XonXoff) == TezFlowBits::XonXoff)
        T.c_iflag |= IXON | IXOFF;
    else
        T.c_iflag &= ~(IXON | IXOFF | IXANY);

    for (const BaudEntry& E : BaudTable) {
        if (E.Rate == S.Baudrate) {
            cfsetispeed(&T, E.Constant);
            cfsetospeed(&T, E.Constant);
            return true;
        }
    }
    return false;
}

TezModemLines TezModemLinesFor(std::int32_t Flags) {
    TezModemLines Lines;
    const std::int32_t Dtr = Flags & TezFlowBits::DtrControlMask;
    if (Dtr == TezFlowBits::DtrControlEnable)
        Lines.Raise |= TIOCM_DTR;
    else if (Dtr == 0)
        Lines.Drop |= TIOCM_DTR;
    // RTS under hardware handshake belongs to the driver; toggle mode has no
    // termios counterpart and keeps RTS raised.
    const std::int32_t Rts = Flags & TezFlowBits::RtsControlMask;
    if (Rts == 0)
        Lines.Drop |= TIOCM_RTS;
    else if (Rts != TezFlowBits::RtsControlHandshake)
        Lines.Raise |= TIOCM_RTS;
    return Lines;
}

std::uint32_t TezWindowsModemStatus(int Tiocm) {
    std::uint32_t Status = 0;
    if (Tiocm & TIOCM_CTS)
        Status |= 0x10;
    if (Tiocm & TIOCM_DSR)
        Status |= 0x20;
    if (Tiocm & TIOCM_RNG)
        Status |= 0x40;
    if (Tiocm & TIOCM_CAR)
        Status |= 0x80;
    return Status;
}

std::uint32_t TezLineErrorFlags(const TezLineCounters& Before, const TezLineCounters& Now) {
    std::uint32_t Flags = 0;
    if (Now.BufOverrun != Before.BufOverrun)
        Flags |= 0x0001; // CE_RXOVER
    if (Now.Overrun != Before.Overrun)
        Flags |= 0x0002; // CE_OVERRUN
    if (Now.Parity != Before.Parity)
        Flags |= 0x0004; // CE_RXPARITY
    if (Now.Frame != Before.Frame)
        Flags |= 0x0008; // CE_FRAME
    if (Now.Brk != Before.Brk)
        Flags |= 0x0010; // CE_BREAK
    return Flags;
}
