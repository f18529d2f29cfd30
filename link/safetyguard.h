// The guard process of a test run over a serial port: it holds the port
// alongside the program and writes the station's safe-state lines should
// the program die without disarming it (kill -9, a crash). It never reads
// the port. GPIB links have no guard: a bus cannot be shared that way.
//
// Thread rules: GUI thread only. The guard is started with posix_spawn
// (safe in a program with threads); it inherits the port and the read end
// of a pipe whose write end only this object holds, and no other descriptor.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

class SafetyGuard {
public:
    SafetyGuard() = default;
    // Disarms a guard still armed.
    ~SafetyGuard();
    SafetyGuard(const SafetyGuard&) = delete;
    SafetyGuard& operator=(const SafetyGuard&) = delete;

    // Starts Program on the open port descriptor PortFd with Lines (wire
    // bytes, without their line end). False with WhyNot when it cannot.
    bool arm(const QString& program, int portFd, const QList<QByteArray>& lines,
             QString* whyNot = nullptr);
    // Ends the guard without it writing anything, and waits for it (briefly).
    void disarm();
    bool armed() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int control_ = -1;
};

// The guard program: $TEZ_GUARD_PROGRAM when set, else tez-guard beside
// the program, else in the package's helper folder.
QString guardProgramPath();
