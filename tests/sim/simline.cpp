/*
 * Talks to a simulated instrument over a non-blocking descriptor, with poll doing the waiting.
 * Each waiting call sets a deadline on the steady clock and gives poll the time left, so data
 * arriving in pieces cannot stretch the limit. Bytes read past the end of a line stay in buffer_
 * for the next readLine or readFor. When opening fails, fd_ stays negative, and sending and
 * reading then fail at once.
 */
#include "simline.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

SimLine::SimLine(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Without raw mode the terminal layer would turn CR into LF on input, and readLine would never
    // find its CR LF.
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
}

SimLine::~SimLine() {
    if (fd_ >= 0)
        close(fd_);
}

bool SimLine::send(const std::string& line) {
    const std::string text = line + "\n";
    // A partial write counts as a failure, too.
    return fd_ >= 0 && write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> SimLine::readLine(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        // The buffer is searched before polling, since one read may have brought several answers.
        const std::size_t end = buffer_.find("\r\n");
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            return line;
        }
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, msLeft(deadline)) <= 0)
            return std::nullopt;
        char bytes[512];
        const ssize_t length = read(fd_, bytes, sizeof bytes);
        if (length <= 0)
            return std::nullopt;
        buffer_.append(bytes, static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

std::optional<std::string> SimLine::ask(const std::string& line, int timeoutMs) {
    if (!send(line))
        return std::nullopt;
    return readLine(timeoutMs);
}

std::string SimLine::readFor(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::string bytes;
    // Bytes left over from earlier reads come first, and buffer_ is empty afterwards.
    bytes.swap(buffer_);
    while (fd_ >= 0) {
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, msLeft(deadline)) <= 0)
            break;
        char chunk[512];
        const ssize_t length = read(fd_, chunk, sizeof chunk);
        if (length <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(length));
    }
    return bytes;
}

bool SimLine::waitHangup(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        pollfd fd{fd_, POLLIN, 0};
        const int ready = poll(&fd, 1, msLeft(deadline));
        if (ready <= 0)
            return false;
        if (fd.revents & (POLLHUP | POLLERR))
            return true;
        // Pending bytes are thrown away, or poll would keep returning at once for them.
        char chunk[512];
        const ssize_t length = read(fd_, chunk, sizeof chunk);
        // Linux reports EIO on a pseudo-terminal whose other side is closed.
        if (length == 0 || (length < 0 && errno == EIO))
            return true;
    }
    return false;
}

bool waitForPath(const std::string& path, bool exists, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        struct stat info {};
        // stat follows links, so a dangling link counts as not existing.
        if ((stat(path.c_str(), &info) == 0) == exists)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
