/*
 * Works out why a serial port failed to open and words it as one sentence. examinePort gathers the
 * facts from the file system, a trial open and /proc, and returns early once one of them settles
 * the matter; describePortProblem then picks the text from those facts alone, without asking the
 * system again. Both go from the path itself to its type, then to permission and use. What the
 * /proc helpers cannot read counts as not found, so a port may be reported in use without a name.
 */
#include "portproblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Empty when the process has ended meanwhile; the message then says "another program". The kernel
// ends the name with a newline, hence the trimming.
QString commandOf(long pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                          : QString();
}

// The first process other than OwnPid with Device open, by /proc/<pid>/fd.
void findHolder(const QString& device, long ownPid, PortFacts& facts) {
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        // /proc also holds folders that are no processes, such as /proc/sys; their names do not
        // convert to a number.
        if (!number || pid == ownPid)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // The entries are links, and QDir::System lets those to device files through. The folder
        // of another user's process is usually unreadable: its list is empty and the search goes
        // on.
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) != device)
                continue;
            facts.holderName = commandOf(pid);
            facts.holderPid = pid;
            return;
        }
    }
}

// The process holding a lock on the file Entry describes, by /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 4711 00:19:5 0 EOF"); 0 when none is listed.
// Whoever else merely has the device open (a simulator, the X server) does
// not keep this program out: the lock does.
long lockHolder(const struct stat& entry, long ownPid) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // Device numbers are two-digit hexadecimal there, the inode decimal: major 0, minor 25, inode
    // 5 gives "00:19:5".
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(entry.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(entry.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(entry.st_ino);
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // In the example line the pid 4711 is fields[4] and the file fields[5]. The size test also
        // drops the empty piece after the last newline.
        const QStringList fields =
            QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A waiter's line has "->" after the number.
        if (fields.size() < 6 || fields[1] == QLatin1String("->") || fields[5] != file)
            continue;
        bool number = false;
        const long pid = fields[4].toLong(&number);
        // A lock that belongs to an open file description is listed with pid -1, which names no
        // process.
        if (number && pid > 0 && pid != ownPid)
            return pid;
    }
    return 0;
}

} // namespace

PortProblem describePortProblem(const QString& path, const PortFacts& facts) {
    if (!facts.danglingTarget.isEmpty())
        return {path + " is a link to " + facts.danglingTarget + ", which does not exist", true};
    if (!facts.exists)
        return {path + " does not exist", true};
    if (!facts.notADevice.isEmpty())
        return {path + " " + facts.notADevice + ", not a serial port", false};
    // Tested before inUse because examinePort may set both: it looks for a holder after a refused
    // open too, and the user needs the permission first.
    if (facts.permissionDenied) {
        const QString group = facts.group.isEmpty() ? QStringLiteral("dialout") : facts.group;
        return {"permission denied on " + path + " (group " + group +
                    "): add yourself to the group with \"sudo adduser $USER " + group +
                    "\" and log in again",
                false};
    }
    if (facts.inUse) {
        if (facts.holderPid > 0)
            return {path + " is in use by " +
                        (facts.holderName.isEmpty() ? QStringLiteral("another program")
                                                    : facts.holderName) +
                        QStringLiteral(" (pid %1)").arg(facts.holderPid),
                    false};
        return {path + " is in use by another program", false};
    }
    if (!facts.otherError.isEmpty())
        return {path + ": " + facts.otherError, false};
    // Reached when no fact explains the failure, as when the cause had passed before examinePort
    // looked.
    return {path + " cannot be opened", false};
}

PortFacts examinePort(const QString& path, long ownPid) {
    PortFacts facts;
    const QFileInfo info(path);
    // exists() follows the link, so a dangling one gives false here. It has to be caught before
    // the plain existence test, which would lose the target's name.
    if (info.isSymLink() && !info.exists()) {
        facts.danglingTarget = info.symLinkTarget();
        return facts;
    }
    if (!info.exists()) {
        facts.exists = false;
        return facts;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat s {};
    // Can still fail after exists() succeeded, when the device is unplugged in between.
    if (stat(name.constData(), &s) != 0) {
        facts.otherError = QString::fromLocal8Bit(std::strerror(errno));
        return facts;
    }
    if (!S_ISCHR(s.st_mode)) {
        facts.notADevice = S_ISDIR(s.st_mode)    ? QStringLiteral("is a folder")
                           : S_ISFIFO(s.st_mode) ? QStringLiteral("is a FIFO")
                           : S_ISREG(s.st_mode)  ? QStringLiteral("is a regular file")
                                                 : QStringLiteral("is no character device");
        return facts;
    }
    // Read before the open, so that the permission hint has it. A group id without a name leaves
    // it empty, and the hint falls back to dialout.
    if (const group* g = getgrgid(s.st_gid))
        facts.group = QString::fromLocal8Bit(g->gr_name);
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            facts.permissionDenied = true;
        else if (error == EBUSY)
            facts.inUse = true;
        else
            facts.otherError = QString::fromLocal8Bit(std::strerror(error));
    } else {
        // Another copy of this program holds the port with flock.
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (locked) {
            facts.inUse = true;
            facts.holderPid = lockHolder(s, ownPid);
            // The lock's holder is final: going on to findHolder could replace it with a process
            // that merely has the device open.
            if (facts.holderPid > 0) {
                facts.holderName = commandOf(facts.holderPid);
                return facts;
            }
        }
    }
    // The links under /proc/<pid>/fd show the resolved path, so a COM3 entry linked to
    // /dev/ttyUSB0 must be compared as /dev/ttyUSB0.
    const QString device = QFileInfo(path).canonicalFilePath();
    findHolder(device, ownPid, facts);
    if (facts.holderPid > 0)
        facts.inUse = true;
    return facts;
}
