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

int MsLeft(Clock::time_point Deadline) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    return Left > 0 ? static_cast<int>(Left) : 0;
}

} // namespace

SimLine::SimLine(const std::string& Path) {
    fd_ = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios Raw{};
    tcgetattr(fd_, &Raw);
    cfmakeraw(&Raw);
    tcsetattr(fd_, TCSANOW, &Raw);
}

SimLine::~SimLine() {
    if (fd_ >= 0)
        close(fd_);
}

bool SimLine::Send(const std::string& Line) {
    const std::string Text = Line + "\n";
    return fd_ >= 0 && write(fd_, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
}

std::optional<std::string> SimLine::ReadLine(int TimeoutMs) {
    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (fd_ >= 0) {
        const std::size_t End = buffer_.find("\r\n");
        if (End != std::string::npos) {
            std::string Line = buffer_.substr(0, End);
            buffer_.erase(0, End + 2);
            return Line;
        }
        pollfd Fd{fd_, POLLIN, 0};
        if (poll(&Fd, 1, MsLeft(Deadline)) <= 0)
            return std::nullopt;
        char Bytes[512];
        const ssize_t Length = read(fd_, Bytes, sizeof Bytes);
        if (Length <= 0)
            return std::nullopt;
        buffer_.append(Bytes, static_cast<std::size_t>(Length));
    }
    return std::nullopt;
}

std::optional<std::string> SimLine::Ask(const std::string& Line, int TimeoutMs) {
    if (!Send(Line))
        return std::nullopt;
    return ReadLine(TimeoutMs);
}

std::string SimLine::ReadFor(int Ms) {
    const auto Deadline = Clock::now() + std::chrono::milliseconds(Ms);
    std::string Bytes;
    Bytes.swap(buffer_);
    while (fd_ >= 0) {
        pollfd Fd{fd_, POLLIN, 0};
        if (poll(&Fd, 1, MsLeft(Deadline)) <= 0)
            break;
        char Chunk[512];
        const ssize_t Length = read(fd_, Chunk, sizeof Chunk);
        if (Length <= 0)
            break;
        Bytes.append(Chunk, static_cast<std::size_t>(Length));
    }
    return Bytes;
}

bool SimLine::WaitHangup(int TimeoutMs) {
    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (fd_ >= 0) {
        pollfd Fd{fd_, POLLIN, 0};
        const int Ready = poll(&Fd, 1, MsLeft(Deadline));
        if (Ready <= 0)
            return false;
        if (Fd.revents & (POLLHUP | POLLERR))
            return true;
        char Chunk[512];
        const ssize_t Length = read(fd_, Chunk, sizeof Chunk);
        if (Length == 0 || (Length < 0 && errno == EIO))
            return true;
    }
    return false;
}

bool WaitForPath(const std::string& Path, bool Exists, int TimeoutMs) {
    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        struct stat Info {};
        if ((stat(Path.c_str(), &Info) == 0) == Exists)
            return true;
        if (Clock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
