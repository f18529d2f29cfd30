// tez-guard: started by TEZ Control while a test runs over a serial port.
//
//   tez-guard LINE...
//
// Descriptor 3 is one end of a socket pair whose other end only the
// program holds; descriptor 4 is the program's open serial port. The guard
// never reads the port (it would take the source's answers from the
// program). Once it holds both it sends the ready byte 'R' on descriptor 3:
// until then the program does not count on it. It ends
// - with status 0 when the program sends the disarm byte 'D' (a run that
//   ended normally, or whose safe state the program sent itself);
// - with status 3 when the port hangs up (there is nothing left to write to);
// - after writing each LINE and a line end to the port when the socket ends
//   without the disarm byte: the program died (kill -9, a crash); status 0
//   when all was written, 1 when it could not be;
// - with status 2 when it was not started as the program starts it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int CONTROL_FD = 3;
constexpr int PORT_FD = 4;
constexpr char DISARM = 'D';
constexpr char READY = 'R';
constexpr int USAGE = 2;
constexpr int PORT_GONE = 3;
// A port that takes no bytes for this long (flow control held) is given up.
constexpr int WRITE_LIMIT_MS = 2000;

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The port is non-blocking (the program opened it so): wait for room
// rather than spin, and give up at the limit.
bool writeAll(const std::string& bytes, long long deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(PORT_FD, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const long long left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd port{PORT_FD, POLLOUT, 0};
        poll(&port, 1, static_cast<int>(left));
    }
    return true;
}

// The program set the port for its sole use (TIOCEXCL) and cannot clear it
// now: left set, nobody but root could open the port until it is closed
// everywhere.
void releasePort() {
    ioctl(PORT_FD, TIOCNXCL);
}

int writeSafeState(int argc, char** argv) {
    std::string bytes;
    for (int i = 1; i < argc; ++i) {
        bytes += argv[i];
        bytes += '\n';
    }
    const bool written = writeAll(bytes, nowMs() + WRITE_LIMIT_MS);
    const int error = errno;
    releasePort();
    errno = error;
    if (!written) {
        std::fprintf(stderr,
                     "tez-guard: the program ended mid-run; the safe state could not be "
                     "written: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "tez-guard: the program ended mid-run; safe state written\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The program answers these itself and then disarms the guard; the
    // guard must outlive it should it not.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2 || fcntl(CONTROL_FD, F_GETFD) < 0 || fcntl(PORT_FD, F_GETFD) < 0) {
        std::fprintf(stderr, "tez-guard: started by TEZ Control only (descriptors 3 and 4 and "
                             "the safe-state lines)\n");
        return USAGE;
    }
    // MSG_NOSIGNAL: a program already gone is no reason to die here, but
    // for the safe state.
    if (send(CONTROL_FD, &READY, 1, MSG_NOSIGNAL) != 1) {
        if (errno == EPIPE || errno == ECONNRESET)
            return writeSafeState(argc, argv);
        std::fprintf(stderr, "tez-guard: cannot answer the program: %s\n", std::strerror(errno));
        return USAGE;
    }
    for (;;) {
        // Events 0 on the port: only a hang-up or an error is reported.
        pollfd fds[2] = {{CONTROL_FD, POLLIN, 0}, {PORT_FD, 0, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return writeSafeState(argc, argv);
        }
        if (fds[0].revents != 0) {
            char byte = 0;
            const ssize_t n = read(CONTROL_FD, &byte, 1);
            if (n == 1 && byte == DISARM)
                return 0;
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return writeSafeState(argc, argv);
        }
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return PORT_GONE;
    }
}
