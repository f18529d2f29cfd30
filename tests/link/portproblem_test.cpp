// Why a port cannot be opened: one wording for every cause, and whether
// waiting can help; the facts found on the machine for each cause.
#include "portproblem.h"
#include "ptypair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Works on made-up facts, so the wording can be checked without any such device or permission on
// the machine.
TEST(PortProblem, EachCauseHasItsWordingAndOnlyAMissingDeviceIsWaitedFor) {
    struct Case {
        const char* name;
        PortFacts facts;
        const char* text;
        bool waits;
    };
    // Starts from default facts and lets the case change what matters to it, so a case reads as
    // its difference from a port without problems.
    auto facts = [](auto set) {
        PortFacts f;
        set(f);
        return f;
    };
    // The missing device and the dangling link are the two that wait, since plugging in the
    // adapter can cure them. Without a holder name the text falls back to "another program".
    const Case cases[] = {
        {"missing", facts([](PortFacts& f) { f.exists = false; }), "/dev/ttyUSB0 does not exist",
         true},
        {"dangling link", facts([](PortFacts& f) { f.danglingTarget = "/dev/ttyUSB7"; }),
         "/dev/ttyUSB0 is a link to /dev/ttyUSB7, which does not exist", true},
        {"permission", facts([](PortFacts& f) {
             f.permissionDenied = true;
             f.group = "dialout";
         }),
         "permission denied on /dev/ttyUSB0 (group dialout): add yourself to the group with "
         "\"sudo adduser $USER dialout\" and log in again",
         false},
        {"in use, holder found", facts([](PortFacts& f) {
             f.inUse = true;
             f.holderName = "minicom";
             f.holderPid = 4711;
         }),
         "/dev/ttyUSB0 is in use by minicom (pid 4711)", false},
        {"in use, holder unknown", facts([](PortFacts& f) { f.inUse = true; }),
         "/dev/ttyUSB0 is in use by another program", false},
        {"regular file", facts([](PortFacts& f) { f.notADevice = "is a regular file"; }),
         "/dev/ttyUSB0 is a regular file, not a serial port", false},
    };
    for (const Case& c : cases) {
        const PortProblem p = describePortProblem("/dev/ttyUSB0", c.facts);
        EXPECT_EQ(p.text, QString(c.text)) << c.name;
        EXPECT_EQ(p.waitingHelps, c.waits) << c.name;
    }
}

TEST(PortProblem, TheMachineIsExaminedForEachCause) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("ttyUSB9");
    EXPECT_FALSE(examinePort(missing, 0).exists);

    const QString link = dir.filePath("COM2");
    // The target is never created, so the link itself exists but leads nowhere; the examination
    // has to report the target and not just a missing port.
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), link));
    EXPECT_EQ(examinePort(link, 0).danglingTarget, dir.filePath("gone"));

    EXPECT_EQ(examinePort(dir.path(), 0).notADevice, "is a folder");

    // A pty this test holds, locked as another copy of the program would:
    // found in use, and this test program named as its holder.
    TezPtyPair pty(4);
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
    const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process, so a second open of the same
    // device meets it even from within this program. LOCK_NB makes a lock already taken fail at
    // once instead of blocking the test.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const PortFacts held = examinePort(pty.slavePath(), -1);
    EXPECT_TRUE(held.inUse);
    EXPECT_EQ(held.holderPid, QCoreApplication::applicationPid());
    EXPECT_FALSE(held.holderName.isEmpty());
    ::close(fd);
}

// Another program having the device open does not keep this one out; the
// lock's holder does, and is the one named, whoever opened it first.
TEST(PortProblem, TheLocksHolderIsNamedNotTheFirstProgramWithTheDeviceOpen) {
    TezPtyPair pty(4);
    // Encoded before the fork, so the child needs nothing but plain system calls.
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t children[2] = {-1, -1};
    // The child without the lock goes first. The parent waits for its byte before starting the
    // next, which fixes the order: first opener, then lock holder.
    for (const bool lock : {false, true}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            // Reports 1 if the device is open and, for the second child, locked. The child then
            // pauses, which keeps its descriptor and lock in place until it is killed.
            const char ok = fd >= 0 && (!lock || flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        children[lock ? 1 : 0] = child;
        char ok = 0;
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, 1);
    }
    const PortFacts held = examinePort(pty.slavePath(), QCoreApplication::applicationPid());
    EXPECT_TRUE(held.inUse);
    // Naming children[0] would mean the search stopped at the first process with the device open,
    // without asking who has the lock.
    EXPECT_EQ(held.holderPid, children[1]) << "the first opener was " << children[0];
    // The children pause without end, so they are killed and then waited for, which leaves no
    // zombies behind.
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
