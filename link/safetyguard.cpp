#include "safetyguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h> // environ (declared with _GNU_SOURCE, which g++ and clang++ set)

namespace {

// Where the guard expects them (see guard/tez-guard.cpp).
constexpr int GUARD_CONTROL_FD = 3;
constexpr int GUARD_PORT_FD = 4;
constexpr char DISARM = 'D';
// A disarmed guard ends at once; one that does not within this is killed,
// which is harmless then: disarmed, it would write nothing anyway.
constexpr int DISARM_WAIT_MS = 1000;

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

// A guard that ended already (the port hung up) reads nothing: the write
// then fails with EPIPE, and its SIGPIPE is taken here instead of ending
// the program.
void writeDisarm(int fd) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
    const char byte = DISARM;
    if (write(fd, &byte, 1) < 0 && errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

} // namespace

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
    if (!QFileInfo(program).isExecutable())
        return fail(QStringLiteral("the guard program \"%1\" was not found").arg(program));
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(errnoText(errno));
    // High copies, so the moves to 3 and 4 cannot overwrite one another.
    int controlCopy = fcntl(pipeFds[0], F_DUPFD_CLOEXEC, 10);
    int portCopy = fcntl(portFd, F_DUPFD_CLOEXEC, 10);
    int readEnd = pipeFds[0];
    int writeEnd = pipeFds[1];
    const auto cleanUp = [&] {
        closeQuietly(controlCopy);
        closeQuietly(portCopy);
        closeQuietly(readEnd);
    };
    if (controlCopy < 0 || portCopy < 0) {
        const int error = errno;
        cleanUp();
        closeQuietly(writeEnd);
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
        closeQuietly(writeEnd);
        return fail(QStringLiteral("the guard program \"%1\" cannot be started: %2")
                        .arg(program, errnoText(error)));
    }
    pid_ = pid;
    control_ = writeEnd;
    return true;
}

void SafetyGuard::disarm() {
    if (pid_ <= 0)
        return;
    writeDisarm(control_);
    closeQuietly(control_);
    int status = 0;
    timespec pause{0, 2 * 1000 * 1000};
    for (int waited = 0; waited < DISARM_WAIT_MS; waited += 2) {
        if (waitpid(pid_, &status, WNOHANG) != 0) {
            pid_ = -1;
            return;
        }
        nanosleep(&pause, nullptr);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

QString guardProgramPath() {
    const QString chosen = qEnvironmentVariable("TEZ_GUARD_PROGRAM");
    if (!chosen.isEmpty())
        return chosen;
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString beside = folder.filePath(QStringLiteral("tez-guard"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(
        folder.filePath(QStringLiteral(TEZ_LIBEXECDIR_FROM_BINDIR "/tez-guard")));
}
