// One pseudo-terminal standing in for an instrument's serial port, linked as
// COM<N> in the port directory.
//
// The simulator keeps a descriptor of the slave side open itself: while no
// process has the slave open, a pty master reports POLLHUP on every poll,
// which would make the event loop spin. Closing the master (hangUp) is what an
// unplugged cable looks like to the program; Open again makes a new pty and
// re-points the link.
#pragma once

#include <string>
#include <string_view>

class PtyLink {
public:
    explicit PtyLink(std::string linkPath) : linkPath_(std::move(linkPath)) {}
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // A new pty in raw mode, linked at the link path (replacing only an
    // earlier link to a pty). False with Error set when that fails.
    bool open(std::string& error);
    // Closes both sides; the link stays and dangles until Open.
    void hangUp();
    bool isUp() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    const std::string& devicePath() const { return devicePath_; }
    const std::string& linkPath() const { return linkPath_; }

    // Queues the bytes without blocking; bytes nobody reads are dropped.
    // False when not everything was taken.
    bool write(std::string_view bytes);
    // Removes the link if it is still ours.
    void removeLink();

private:
    bool relink(std::string& error);

    std::string linkPath_;
    std::string devicePath_;
    int master_ = -1;
    int slave_ = -1;
    bool linked_ = false;
};
