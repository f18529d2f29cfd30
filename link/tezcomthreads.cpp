// The receive and transmit threads of TTezComPort. Neither runs program code:
// they read, write and wait, and hand everything else to the GUI thread.
#include "tezcomimpl.h"

#include "serialtermios.h"

#include <QCoreApplication>

#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// How often modem lines and error counters are looked at while someone
// listens for them; the drivers offer no wait that an eventfd can cut short.
constexpr int ModemPollMs = 15;
constexpr std::size_t ReadChunk = 4096;

// The kernel allows 15 characters plus the terminator, and pthread_setname_np refuses a longer
// name outright, so the cut keeps the call from failing.
void NameThread(const char* Prefix, std::int32_t Port) {
    std::string Name = Prefix + std::to_string(Port);
    Name.resize(std::min<std::size_t>(Name.size(), 15)); // the kernel's limit
    pthread_setname_np(pthread_self(), Name.c_str());
}

bool ReadModem(int Fd, int& Bits) {
    return ioctl(Fd, TIOCMGET, &Bits) == 0;
}

// Returns false and leaves Counters untouched when the driver does not support the request. The
// values are filled in by position, so their order must match the field order of TezLineCounters.
bool ReadCounters(int Fd, TezLineCounters& Counters) {
    serial_icounter_struct Raw{};
    if (ioctl(Fd, TIOCGICOUNT, &Raw) != 0)
        return false;
    Counters = {Raw.frame, Raw.overrun, Raw.parity, Raw.brk, Raw.buf_overrun};
    return true;
}

} // namespace

// Runs until StopFd becomes readable, poll() fails, or a synchronous delivery is cut off by
// closing. Gen goes with every post, tying it to this opening of the port.
void TTezComPort::Impl::ReceiveLoop(std::uint64_t Gen, int PortFd, int StopFd,
                                    std::int32_t PortNumber) {
    NameThread("TezComPort COM", PortNumber);
    const TPortOptions Options = PortOptions;

    const auto PostLine = [this, Gen](bool Cts, std::uint32_t Status) {
        Post(Gen, [this, Cts, Status] {
            // The handler is looked up when the post runs on the GUI thread, and copied so that it
            // survives being replaced from within its own call. With Cts true, a Status of 0x10
            // passes true and 0x20 alone passes false.
            TPortLineEvent Handler = Cts ? OnCtsChanged : OnDsrChanged;
            if (Handler)
                Guard([&] { Handler(Q, (Status & (Cts ? 0x10u : 0x20u)) != 0); });
        });
    };
    const auto PostError = [this, Gen](std::uint32_t Flags) {
        Post(Gen, [this, Flags] {
            TPortErrEvent Handler = OnError;
            if (Handler)
                Guard([&] { Handler(Q, Flags); });
        });
    };

    // The initial line states are reported once.
    int Modem = 0;
    const bool ModemKnown = ReadModem(PortFd, Modem);
    // Only raised lines are reported here, whether or not EventCtsDsr is set. Modem then serves as
    // the baseline for later comparisons.
    if (ModemKnown && Modem != 0) {
        const std::uint32_t Status = TezWindowsModemStatus(Modem);
        if (Status & 0x10)
            PostLine(true, Status);
        if (Status & 0x20)
            PostLine(false, Status);
    }
    TezLineCounters Counters;
    const bool CountersKnown = ReadCounters(PortFd, Counters);
    // Watching needs a successful first read as its baseline; if neither watch is on, poll()
    // sleeps without a time limit.
    const bool WatchModem = ModemKnown && (Options & EventCtsDsr);
    const bool WatchErrors = CountersKnown && (Options & EventError);

    bool HungUp = false;
    for (;;) {
        pollfd Fds[2] = {{StopFd, POLLIN, 0}, {PortFd, POLLIN, 0}};
        // After a hang-up only the close is waited for: the port would report
        // itself ready for ever.
        const int Timeout = (!HungUp && (WatchModem || WatchErrors)) ? ModemPollMs : -1;
        const int Ready = poll(Fds, HungUp ? 1 : 2, Timeout);
        if (Ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Tested before the port, so that closing wins over data that is still arriving.
        if (Fds[0].revents)
            break;
        if (!HungUp && Fds[1].revents) {
            // POLLIN is tested before a hang-up, because both can be set together and the
            // remaining bytes must be read first.
            if (Fds[1].revents & POLLIN) {
                if (!ReadAndDeliver(Gen, PortFd, HungUp))
                    break;
            } else {
                HungUp = true;
            }
            if (HungUp)
                PostError(CE_HANGUP);
        }
        if (HungUp)
            continue;
        if (WatchModem) {
            int Now = 0;
            if (ReadModem(PortFd, Now) && Now != Modem) {
                // A change in another modem line updates the baseline but posts nothing. A pulse
                // that starts and ends between two looks goes unseen.
                const int Changed = Now ^ Modem;
                Modem = Now;
                const std::uint32_t Status = TezWindowsModemStatus(Now);
                if (Changed & TIOCM_CTS)
                    PostLine(true, Status);
                if (Changed & TIOCM_DSR)
                    PostLine(false, Status);
            }
        }
        if (WatchErrors) {
            TezLineCounters Now;
            if (ReadCounters(PortFd, Now)) {
                const std::uint32_t Flags = TezLineErrorFlags(Counters, Now);
                Counters = Now;
                if (Flags)
                    PostError(Flags);
            }
        }
    }
}

// Returns false only when the receive thread must end; a hang-up is reported through HungUp with a
// result of true.
bool TTezComPort::Impl::ReadAndDeliver(std::uint64_t Gen, int PortFd, bool& HungUp) {
    // Held from Reserve to Commit, since Tail points into the shared buffer.
    std::unique_lock<std::mutex> Lock(RxMutex);
    char* Tail = RcvBuffer.Reserve(ReadChunk);
    const ssize_t Got = ::read(PortFd, Tail, ReadChunk);
    if (Got <= 0) {
        // A tty reads 0 or fails with EIO once the other end has gone.
        if (Got == 0 || (errno != EAGAIN && errno != EINTR))
            HungUp = true;
        return true;
    }
    // Nobody to hand the bytes to: they are lost, as with a purged queue.
    if (CloseFlag || !HasDataHandler)
        return true;
    // Only the bytes really read become part of the queue: 10 bytes read into the 4096 reserved
    // commit 10.
    RcvBuffer.Commit(static_cast<std::size_t>(Got));

    // Time-out mode comes first, so HasOffer is not consulted in it. Each chunk restarts the timer
    // by a post, and this thread does not wait.
    if (RxTimeout > 0) {
        RxCount = static_cast<std::uint32_t>(RcvBuffer.Unread());
        Lock.unlock();
        Post(Gen, [this, Gen] { ResetTimeoutTimer(Gen); });
        return true;
    }
    if (!HasOffer())
        return true;
    // Must be released before the wait in DeliverSync, or GUI-thread code needing RxMutex would
    // block while this thread waits for it.
    Lock.unlock();
    return DeliverSync(Gen);
}

bool TTezComPort::Impl::DeliverSync(std::uint64_t Gen) {
    std::unique_lock<std::mutex> Lock(SyncMutex);
    if (SyncClosing)
        return false;
    // Ids rise by one per offer: if SyncPosted was 7, this offer is 8 and the wait ends once
    // SyncDone reaches 8.
    const std::uint64_t Id = ++SyncPosted;
    // Qt takes ownership of the event. The high priority puts it ahead of normal-priority events
    // already queued.
    QCoreApplication::postEvent(Dispatcher.get(), new TezComDispatcher::SyncEvent(Gen, Id),
                                Qt::HighEventPriority);
    SyncCv.wait(Lock, [&] { return SyncDone >= Id || SyncClosing; });
    // False even if the handler finished just as closing began, which ends ReceiveLoop.
    return !SyncClosing;
}

void TTezComPort::Impl::TransmitLoop(std::uint64_t Gen, int PortFd, int StopFd,
                                     std::int32_t PortNumber) {
    NameThread("TezComTx COM", PortNumber);
    bool Failed = false; // the device is gone: later chunks are dropped
    for (;;) {
        QByteArray Chunk;
        {
            // Locked only while a chunk is taken, so queueing more never waits for a slow write.
            std::unique_lock<std::mutex> Lock(TxMutex);
            TxCv.wait(Lock, [&] { return TxStop || !TxJobs.empty(); });
            // Tested before the queue is used, so chunks still waiting are dropped on closing.
            if (TxStop)
                return;
            Chunk = std::move(TxJobs.front());
            TxJobs.pop_front();
        }
        const char* Next = Chunk.constData();
        auto Left = static_cast<std::size_t>(Chunk.size());
        while (Left > 0 && !Failed) {
            const ssize_t Put = ::write(PortFd, Next, Left);
            if (Put > 0) {
                // A write may take only part: if 4096 of 5000 bytes go out, the loop continues
                // with the other 904.
                Next += Put;
                Left -= static_cast<std::size_t>(Put);
            } else if (Put < 0 && errno == EINTR) {
                continue;
            } else if (Put < 0 && errno == EAGAIN) {
                // The output queue is full, so wait for room or for closing, which abandons the
                // rest of the chunk.
                pollfd Fds[2] = {{StopFd, POLLIN, 0}, {PortFd, POLLOUT, 0}};
                if (poll(Fds, 2, -1) < 0) {
                    Failed = errno != EINTR;
                } else if (Fds[0].revents) {
                    return;
                } else if (Fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    Failed = true;
                }
            } else {
                Failed = true;
            }
        }
        // The loop keeps emptying the queue after a failure, but posts no completion for dropped
        // chunks.
        if (Failed)
            continue;
        // Linux reports no "transmit empty": wait for the output to drain.
        tcdrain(PortFd);
        Post(Gen, [this, Gen] { InternalDataSent(Gen); });
    }
}
