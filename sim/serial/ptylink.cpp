#include "ptylink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string ReadLinkTarget(const std::string& Path) {
    char Buffer[4096];
    const ssize_t Length = readlink(Path.c_str(), Buffer, sizeof Buffer - 1);
    return Length < 0 ? std::string() : std::string(Buffer, static_cast<std::size_t>(Length));
}

} // namespace

PtyLink::~PtyLink() {
    HangUp();
    RemoveLink();
}

bool PtyLink::Open(std::string& Error) {
    HangUp();
    int Master = -1, Slave = -1;
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) {
        Error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Raw on the slave side, so the program sees our bytes unchanged (no echo,
    // no CR/LF translation) even before it sets the port up itself.
    termios Raw{};
    tcgetattr(Slave, &Raw);
    cfmakeraw(&Raw);
    tcsetattr(Slave, TCSANOW, &Raw);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    const char* Name = ttyname(Slave);
    devicePath_ = Name ? Name : "";
    master_ = Master;
    slave_ = Slave;
    if (devicePath_.empty() || !Relink(Error)) {
        if (Error.empty())
            Error = "no name for the pseudo-terminal";
        HangUp();
        return false;
    }
    return true;
}

bool PtyLink::Relink(std::string& Error) {
    struct stat Info {};
    if (!linked_ && lstat(linkPath_.c_str(), &Info) == 0) {
        // Replace only what a simulator left behind; a user's link to a real
        // adapter stays untouched.
        if (!S_ISLNK(Info.st_mode) || ReadLinkTarget(linkPath_).rfind("/dev/pts/", 0) != 0) {
            Error = linkPath_ + " exists and is not a link to a pseudo-terminal; not replaced";
            return false;
        }
    }
    // A temporary link renamed over the old one: the entry never vanishes.
    const std::string Temporary = linkPath_ + ".new-" + std::to_string(getpid());
    unlink(Temporary.c_str());
    if (symlink(devicePath_.c_str(), Temporary.c_str()) != 0 ||
        rename(Temporary.c_str(), linkPath_.c_str()) != 0) {
        Error = linkPath_ + ": " + std::strerror(errno);
        unlink(Temporary.c_str());
        return false;
    }
    linked_ = true;
    return true;
}

void PtyLink::HangUp() {
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
    master_ = -1;
    slave_ = -1;
}

bool PtyLink::Write(std::string_view Bytes) {
    while (master_ >= 0 && !Bytes.empty()) {
        const ssize_t Written = write(master_, Bytes.data(), Bytes.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
    return Bytes.empty();
}

void PtyLink::RemoveLink() {
    if (linked_ && ReadLinkTarget(linkPath_) == devicePath_)
        unlink(linkPath_.c_str());
    linked_ = false;
}
