/*
 * Creates a pseudo-terminal pair, sets it up for raw non-blocking use and publishes its slave
 * device through a symbolic link. open() stores both descriptors before relink() so that hangUp()
 * can release them on failure. hangUp() leaves devicePath_ and the link alone, which lets
 * removeLink() still recognise its own link afterwards.
 */
#include "ptylink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string readLinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
    // readlink() does not terminate the text, so the length is passed on. A missing path or one
    // that is no link gives an empty string.
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

PtyLink::~PtyLink() {
    hangUp();
    removeLink();
}

bool PtyLink::open(std::string& error) {
    hangUp();
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Raw on the slave side, so the program sees our bytes unchanged (no echo,
    // no CR/LF translation) even before it sets the port up itself.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // Non-blocking, so write() fails instead of stalling when nobody reads and the buffer is full.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // A child process that inherited these descriptors would keep the terminal open after
    // hangUp().
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const char* name = ttyname(slave);
    devicePath_ = name ? name : "";
    master_ = master;
    slave_ = slave;
    if (devicePath_.empty() || !relink(error)) {
        if (error.empty())
            error = "no name for the pseudo-terminal";
        hangUp();
        return false;
    }
    return true;
}

bool PtyLink::relink(std::string& error) {
    struct stat info {};
    // lstat() looks at the link itself, so a dangling one is still found. The check is skipped
    // once this object has made the link.
    if (!linked_ && lstat(linkPath_.c_str(), &info) == 0) {
        // Replace only what a simulator left behind; a user's link to a real
        // adapter stays untouched.
        if (!S_ISLNK(info.st_mode) || readLinkTarget(linkPath_).rfind("/dev/pts/", 0) != 0) {
            error = linkPath_ + " exists and is not a link to a pseudo-terminal; not replaced";
            return false;
        }
    }
    // A temporary link renamed over the old one: the entry never vanishes.
    const std::string temporary = linkPath_ + ".new-" + std::to_string(getpid());
    // symlink() fails if the name exists, for instance after an interrupted run with the same
    // process id.
    unlink(temporary.c_str());
    if (symlink(devicePath_.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), linkPath_.c_str()) != 0) {
        // The message is built before unlink(), which may change errno.
        error = linkPath_ + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    linked_ = true;
    return true;
}

void PtyLink::hangUp() {
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
    // The -1 marks the link as down for isUp() and makes a second call harmless.
    master_ = -1;
    slave_ = -1;
}

bool PtyLink::write(std::string_view bytes) {
    while (master_ >= 0 && !bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A full buffer ends up here too. If 8 of 12 bytes were taken, those 8 stay queued and the
        // result is false.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return bytes.empty();
}

void PtyLink::removeLink() {
    // The target is compared because another process may have re-pointed the link since; then it
    // is left in place.
    if (linked_ && readLinkTarget(linkPath_) == devicePath_)
        unlink(linkPath_.c_str());
    linked_ = false;
}
