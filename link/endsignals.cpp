/*
 * Carries a signal from the handler to the event loop through a pipe: the handler stores the
 * number and writes one byte, which wakes a notifier that empties the pipe and calls onSignal. The
 * state the handler needs is file-wide because it gets no object. Construction sets up the pipe
 * before the handlers, and destruction puts the old handlers back before closing it.
 */
#include "endsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the handler, read by the program.
std::atomic<int> lastSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");
// The write end of the pipe that wakes the event loop; -1: none.
std::atomic<int> wakeFd{-1};

extern "C" void signalCame(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    lastSignal.store(signal);
    const int fd = wakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // Full pipe: a wake-up is pending anyway.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

struct EndSignals::Saved {
    struct sigaction ends[std::size(END_SIGNALS)]{};
    struct sigaction pipe {};
};

EndSignals::EndSignals() : saved_(std::make_unique<Saved>()) {
    lastSignal.store(0);
    // Non-blocking, so a full pipe cannot stall the handler and the emptying loop ends. If this
    // fails, last() still works but onSignal is not called.
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeFd.store(pipe_[1]);
        notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            char bytes[16];
            // Emptied before the number is loaded: SIGINT then SIGTERM can merge into one
            // onSignal(SIGTERM), while a later signal leaves a new byte.
            while (read(pipe_[0], bytes, sizeof bytes) > 0) {
            }
            if (onSignal)
                onSignal(lastSignal.load());
        });
    }
    struct sigaction action {};
    action.sa_handler = signalCame;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(END_SIGNALS); ++i)
        sigaction(END_SIGNALS[i], &action, &saved_->ends[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_->pipe);
}

EndSignals::~EndSignals() {
    for (std::size_t i = 0; i < std::size(END_SIGNALS); ++i)
        sigaction(END_SIGNALS[i], &saved_->ends[i], nullptr);
    sigaction(SIGPIPE, &saved_->pipe, nullptr);
    wakeFd.store(-1);
    notifier_.reset();
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

int EndSignals::last() {
    return lastSignal.load();
}

QString EndSignals::name(int signal) {
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}
