#include "safetyguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h> // environ (declared with _GNU_SOURCE, which g++ and clang++ set)

namespace {

// Where the guard expects them (see guard/tez-guard.cpp).
constexpr int GUARD_CONTROL_FD = 3;
constexpr int GUARD_PORT_FD = 4;
constexpr char DISARM = 'D';
constexpr char READY = 'R';
// Its exit statuses (see guard/tez-guard.cpp).
constexpr int GUARD_USAGE = 2;
constexpr int GUARD_PORT_GONE = 3;
// A disarmed guard ends at once; one that does not within this is killed,
// which is harmless then: disarmed, it would write nothing anyway.
constexpr int DISARM_WAIT_MS = 1000;
// A guard whose control socket ended exits at once.
constexpr int EXIT_WAIT_MS = 200;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The spawn attributes and file actions, released however arm() ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A guard that ended already (the port hung up) reads nothing: the send
// then fails, without the SIGPIPE that would end the program.
void writeDisarm(int fd) {
    const char byte = DISARM;
    [[maybe_unused]] const ssize_t sent = send(fd, &byte, 1, MSG_NOSIGNAL);
}

// Waits up to Ms for Pid to exit and reaps it: true with its Status when
// it has (or is no child any more). Waits on its pidfd where there is one.
bool waitForExit(pid_t pid, int pidfd, int ms, int& status) {
    status = 0;
    for (int waited = 0;; waited += 2) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (waited >= ms)
            return false;
        if (pidfd >= 0) {
            pollfd exit{pidfd, POLLIN, 0};
            poll(&exit, 1, ms - waited);
            waited = ms - 2;
        } else {
            const timespec pause{0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
}

QString exitText(int status) {
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    if (!WIFEXITED(status))
        return QStringLiteral("ended");
    switch (WEXITSTATUS(status)) {
    case 0:
        return QStringLiteral("it exited");
    case GUARD_USAGE:
        return QStringLiteral("it did not take its port and lines");
    case GUARD_PORT_GONE:
        return QStringLiteral("the port hung up");
    default:
        return QStringLiteral("it exited with status %1").arg(WEXITSTATUS(status));
    }
}

} // namespace

SafetyGuard::SafetyGuard(QObject* parent) : QObject(parent) {
    readyTimer_.setSingleShot(true);
    connect(&readyTimer_, &QTimer::timeout, this, [this] {
        reap(QStringLiteral("it did not answer ready within %1 s").arg(READY_TIMEOUT_MS / 1000));
    });
}

SafetyGuard::~SafetyGuard() {
    disarm();
}

bool SafetyGuard::arm(const QString& program, int portFd, const QList<QByteArray>& lines,
                      QString* whyNot) {
    disarm();
    const auto fail = [whyNot](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    if (portFd < 0)
        return fail(QStringLiteral("the port is not open"));
    if (program.isEmpty())
        return fail(guardProgramMissing());
    if (!QFileInfo(program).isExecutable() || !QFileInfo(program).isFile())
        return fail(QStringLiteral("the guard program \"%1\" was not found").arg(program));
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return fail(errnoText(errno));
    // High copies, so the moves to 3 and 4 cannot overwrite one another.
    int controlCopy = fcntl(sockets[1], F_DUPFD_CLOEXEC, 10);
    int portCopy = fcntl(portFd, F_DUPFD_CLOEXEC, 10);
    int guardEnd = sockets[1];
    int ownEnd = sockets[0];
    const auto cleanUp = [&] {
        closeQuietly(controlCopy);
        closeQuietly(portCopy);
        closeQuietly(guardEnd);
    };
    if (controlCopy < 0 || portCopy < 0) {
        const int error = errno;
        cleanUp();
        closeQuietly(ownEnd);
        return fail(errnoText(error));
    }

    SpawnSetup setup;
    // dup2 clears close-on-exec on the copy; every other descriptor closes.
    posix_spawn_file_actions_adddup2(&setup.actions, controlCopy, GUARD_CONTROL_FD);
    posix_spawn_file_actions_adddup2(&setup.actions, portCopy, GUARD_PORT_FD);
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, GUARD_PORT_FD + 1);
    // Its own process group: Ctrl-C in the terminal is the program's to
    // answer, not the guard's. No signal blocked, none caught.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                    POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> arguments{path};
    for (const QByteArray& line : lines)
        arguments.push_back(line);
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                  argv.data(), environ);
    cleanUp();
    if (error != 0) {
        closeQuietly(ownEnd);
        return fail(QStringLiteral("the guard program \"%1\" cannot be started: %2")
                        .arg(program, errnoText(error)));
    }
    pid_ = pid;
    control_ = ownEnd;
    ready_ = false;
    fcntl(control_, F_SETFL, fcntl(control_, F_GETFL) | O_NONBLOCK);
    controlNotifier_ = std::make_unique<QSocketNotifier>(control_, QSocketNotifier::Read);
    connect(controlNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { controlReadable(); });
    // Where the kernel has no pidfd (before Linux 5.3), the control socket's
    // end says the same.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0) {
        fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
        exitNotifier_ = std::make_unique<QSocketNotifier>(pidfd_, QSocketNotifier::Read);
        connect(exitNotifier_.get(), &QSocketNotifier::activated, this,
                [this] { reap(QString()); });
    }
    readyTimer_.start(READY_TIMEOUT_MS);
    return true;
}

void SafetyGuard::controlReadable() {
    char bytes[16];
    const ssize_t n = read(control_, bytes, sizeof bytes);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n > 0) {
        if (!ready_ && std::memchr(bytes, READY, static_cast<std::size_t>(n))) {
            ready_ = true;
            readyTimer_.stop();
            emit ready();
        }
        return;
    }
    // The guard closed its end: it has ended, or is about to.
    reap(QString());
}

void SafetyGuard::reap(const QString& before) {
    if (pid_ <= 0)
        return;
    const bool wasReady = ready_;
    int status = 0;
    if (!before.isEmpty() || !waitForExit(pid_, pidfd_, EXIT_WAIT_MS, status)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    release();
    QString why = before.isEmpty() ? exitText(status) : before;
    if (!wasReady && before.isEmpty())
        why = QStringLiteral("it ended before it was ready: ") + why;
    emit ended(why,
               before.isEmpty() && WIFEXITED(status) && WEXITSTATUS(status) == GUARD_PORT_GONE);
}

void SafetyGuard::release() {
    readyTimer_.stop();
    // Possibly called from their own signal: they go when it has returned.
    for (auto* notifier : {&controlNotifier_, &exitNotifier_})
        if (*notifier) {
            (*notifier)->setEnabled(false);
            notifier->release()->deleteLater();
        }
    closeQuietly(control_);
    closeQuietly(pidfd_);
    pid_ = -1;
    ready_ = false;
}

void SafetyGuard::disarm() {
    if (pid_ <= 0)
        return;
    writeDisarm(control_);
    int status = 0;
    if (!waitForExit(pid_, pidfd_, DISARM_WAIT_MS, status)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    release();
}

QStringList guardProgramPlaces() {
    const QString chosen = qEnvironmentVariable("TEZ_GUARD_PROGRAM");
    if (!chosen.isEmpty())
        return {chosen};
    const QDir folder(QCoreApplication::applicationDirPath());
    return {
        folder.filePath(QStringLiteral("tez-guard")),
        QDir::cleanPath(folder.filePath(QStringLiteral(TEZ_LIBEXECDIR_FROM_BINDIR "/tez-guard")))};
}

QString guardProgramPath() {
    for (const QString& place : guardProgramPlaces())
        if (QFileInfo(place).isExecutable() && QFileInfo(place).isFile())
            return place;
    return QString();
}

QString guardProgramMissing() {
    if (!qEnvironmentVariable("TEZ_GUARD_PROGRAM").isEmpty())
        return QStringLiteral("TEZ_GUARD_PROGRAM names \"%1\", which is no program")
            .arg(qEnvironmentVariable("TEZ_GUARD_PROGRAM"));
    return QStringLiteral("the guard program tez-guard was not found; looked for %1")
        .arg(guardProgramPlaces().join(QStringLiteral(" and ")));
}
