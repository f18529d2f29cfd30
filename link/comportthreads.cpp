// The receive and transmit threads of ComPort. Neither runs program code:
// they read, write and wait, and hand everything else to the GUI thread.
#include "comportimpl.h"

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
constexpr int modemPollMs = 15;
constexpr std::size_t readChunk = 4096;

// The kernel refuses a name over 15 characters instead of cutting it. "TezComPort COM" already
// takes 14, so port 3 fits whole and port 12 shows as "TezComPort COM1"; "TezComTx COM12" still
// fits.
void nameThread(const char* prefix, std::int32_t port) {
    std::string name = prefix + std::to_string(port);
    name.resize(std::min<std::size_t>(name.size(), 15)); // the kernel's limit
    pthread_setname_np(pthread_self(), name.c_str());
}

bool readModem(int fd, int& bits) {
    return ioctl(fd, TIOCMGET, &bits) == 0;
}

bool readCounters(int fd, TezLineCounters& counters) {
    serial_icounter_struct raw{};
    if (ioctl(fd, TIOCGICOUNT, &raw) != 0)
        return false;
    counters = {raw.frame, raw.overrun, raw.parity, raw.brk, raw.buf_overrun};
    return true;
}

} // namespace

// Runs until stopFd reports, poll fails other than by a signal, or closing cuts a delivery short.
// Data wakes it through poll; line changes and errors are found by comparing new readings with the
// last ones.
void ComPort::Impl::receiveLoop(std::uint64_t gen, int portFd, int stopFd,
                                std::int32_t portNumber) {
    nameThread("TezComPort COM", portNumber);
    const PortOptions options = portOptions;

    // The handler is looked up when the posted call runs, not here, so one removed in the meantime
    // is not called. The status travels by value and shows the lines as they were at posting.
    const auto postLine = [this, gen](bool cts, std::uint32_t status) {
        post(gen, [this, cts, status] {
            PortLineEvent handler = cts ? onCtsChanged : onDsrChanged;
            if (handler)
                guard([&] { handler(Q, (status & (cts ? 0x10u : 0x20u)) != 0); });
        });
    };
    const auto postError = [this, gen](std::uint32_t flags) {
        post(gen, [this, flags] {
            PortErrEvent handler = onError;
            if (handler)
                guard([&] { handler(Q, flags); });
        });
    };

    // The initial line states are reported once.
    int modem = 0;
    const bool modemKnown = readModem(portFd, modem);
    if (modemKnown && modem != 0) {
        const std::uint32_t status = tezWindowsModemStatus(modem);
        if (status & 0x10)
            postLine(true, status);
        if (status & 0x20)
            postLine(false, status);
    }
    // Errors counted before the thread started are not reported: this first reading is the base
    // for later comparisons.
    TezLineCounters counters;
    const bool countersKnown = readCounters(portFd, counters);
    const bool watchModem = modemKnown && (options & EventCtsDsr);
    const bool watchErrors = countersKnown && (options & EventError);

    bool hungUp = false;
    for (;;) {
        // stopFd comes first, so that a count of 1 in the poll below leaves out just the port.
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {portFd, POLLIN, 0}};
        // After a hang-up only the close is waited for: the port would report
        // itself ready for ever.
        const int timeout = (!hungUp && (watchModem || watchErrors)) ? modemPollMs : -1;
        const int ready = poll(fds, hungUp ? 1 : 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (!hungUp && fds[1].revents) {
            // Waiting data goes first even if a hang-up is flagged with it; the loss then shows in
            // a later read that finds nothing left.
            if (fds[1].revents & POLLIN) {
                if (!readAndDeliver(gen, portFd, hungUp))
                    break;
            } else {
                hungUp = true;
            }
            if (hungUp)
                postHangUp(gen);
        }
        if (hungUp)
            continue;
        if (watchModem) {
            int now = 0;
            if (readModem(portFd, now) && now != modem) {
                // With CTS on before (0x020) and CTS and DSR on now (0x120), the XOR leaves 0x100,
                // so only the DSR change is posted.
                const int changed = now ^ modem;
                modem = now;
                const std::uint32_t status = tezWindowsModemStatus(now);
                if (changed & TIOCM_CTS)
                    postLine(true, status);
                if (changed & TIOCM_DSR)
                    postLine(false, status);
            }
        }
        if (watchErrors) {
            TezLineCounters now;
            if (readCounters(portFd, now)) {
                const std::uint32_t flags = tezLineErrorFlags(counters, now);
                counters = now;
                if (flags)
                    postError(flags);
            }
        }
    }
}

// Both threads can notice the loss; the atomic exchange lets only the first of them report it.
void ComPort::Impl::postHangUp(std::uint64_t gen) {
    if (deviceGone.exchange(true))
        return;
    post(gen, [this] {
        PortErrEvent handler = onError;
        if (handler)
            guard([&] { handler(Q, CE_HANGUP); });
    });
}

// Returns false only when closing cut the delivery short, which ends receiveLoop. A lost device is
// told through hungUp with true, since the thread still has to wait for stopFd.
bool ComPort::Impl::readAndDeliver(std::uint64_t gen, int portFd, bool& hungUp) {
    std::unique_lock<std::mutex> lock(rxMutex);
    char* tail = rcvBuffer.reserve(readChunk);
    const ssize_t got = ::read(portFd, tail, readChunk);
    if (got <= 0) {
        // A tty reads 0 or fails with EIO once the other end has gone.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            hungUp = true;
        return true;
    }
    // Nobody to hand the bytes to: they are lost, as with a purged queue.
    if (closeFlag || !hasDataHandler)
        return true;
    rcvBuffer.commit(static_cast<std::size_t>(got));

    if (rxTimeout > 0) {
        // With a time-out set the bytes are gathered: each read has resetTimeoutTimer called on
        // the GUI thread, and this thread goes on without waiting.
        rxCount = static_cast<std::uint32_t>(rcvBuffer.unread());
        lock.unlock();
        post(gen, [this, gen] { resetTimeoutTimer(gen); });
        return true;
    }
    if (!hasOffer())
        return true;
    // deliverSync blocks until the GUI thread is done; with rxMutex still held, a handler that
    // needs it would deadlock.
    lock.unlock();
    return deliverSync(gen);
}

bool ComPort::Impl::deliverSync(std::uint64_t gen) {
    std::unique_lock<std::mutex> lock(syncMutex);
    if (syncClosing)
        return false;
    // After 7 earlier events this one is number 8, and the wait ends once syncDone reaches 8.
    // Whoever raises syncDone or sets syncClosing has to hold syncMutex and notify syncCv, or this
    // thread sleeps on.
    const std::uint64_t id = ++syncPosted;
    QCoreApplication::postEvent(dispatcher.get(), new TezComDispatcher::SyncEvent(gen, id),
                                Qt::HighEventPriority);
    syncCv.wait(lock, [&] { return syncDone >= id || syncClosing; });
    return !syncClosing;
}

void ComPort::Impl::transmitLoop(std::uint64_t gen, int portFd, int stopFd,
                                 std::int32_t portNumber) {
    nameThread("TezComTx COM", portNumber);
    bool failed = false; // the device is gone: later chunks are dropped
    for (;;) {
        QByteArray chunk;
        {
            std::unique_lock<std::mutex> lock(txMutex);
            txCv.wait(lock, [&] { return txStop || !txJobs.empty(); });
            // A stop beats queued work: chunks still in txJobs are not sent.
            if (txStop)
                return;
            chunk = std::move(txJobs.front());
            txJobs.pop_front();
        }
        const char* next = chunk.constData();
        auto left = static_cast<std::size_t>(chunk.size());
        while (left > 0 && !failed) {
            const ssize_t put = ::write(portFd, next, left);
            if (put > 0) {
                next += put;
                left -= static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else if (put < 0 && errno == EAGAIN) {
                // The output queue is full: wait for room, with stopFd alongside so that closing
                // is not held up by a blocked line.
                pollfd fds[2] = {{stopFd, POLLIN, 0}, {portFd, POLLOUT, 0}};
                if (poll(fds, 2, -1) < 0) {
                    failed = errno != EINTR;
                } else if (fds[0].revents) {
                    return;
                } else if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    failed = true;
                }
            } else {
                failed = true;
            }
        }
        // The thread lives on and empties the queue without sending; a dropped chunk gets no
        // internalDataSent call.
        if (failed) {
            postHangUp(gen);
            continue;
        }
        // Linux reports no "transmit empty": wait for the output to drain.
        tcdrain(portFd);
        post(gen, [this, gen] { internalDataSent(gen); });
    }
}
