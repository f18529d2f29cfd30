// The guard process of a test run over a serial port: it holds the port
// alongside the program and writes the station's safe-state lines should
// the program die without disarming it (kill -9, a crash). It never reads
// the port. GPIB links have no guard: a bus cannot be shared that way.
//
// A guard counts only once it is known to be there: started, it answers a
// ready byte on its control socket before anything may rely on it, and
// the program watches it through a pidfd (the control socket's end where
// the kernel has none), so a guard that exits, or is killed, is reaped at
// once and said through ended(); the next arm starts a live one.
//
// Thread rules: GUI thread only (it lives on the event loop of the thread
// that made it). The guard is started with posix_spawn (safe in a program
// with threads); it inherits the port and one end of a socket pair whose
// other end only this object holds, and no other descriptor.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

class SafetyGuard : public QObject {
    Q_OBJECT
public:
    // How long a guard may take to answer ready.
    static constexpr int READY_TIMEOUT_MS = 5000;

    explicit SafetyGuard(QObject* parent = nullptr);
    // Disarms a guard still there.
    ~SafetyGuard() override;
    SafetyGuard(const SafetyGuard&) = delete;
    SafetyGuard& operator=(const SafetyGuard&) = delete;

    // Starts Program on the open port descriptor PortFd with Lines (wire
    // bytes, without their line end); ready() follows once it answers, or
    // ended() when it does not within READY_TIMEOUT_MS. False with WhyNot
    // when it cannot be started. A guard there before is disarmed first.
    bool arm(const QString& program, int portFd, const QList<QByteArray>& lines,
             QString* whyNot = nullptr);
    // Ends the guard without it writing anything, and waits for it (briefly).
    void disarm();
    // Started and not ready yet.
    bool starting() const { return pid_ > 0 && !ready_; }
    // Ready, and not ended since.
    bool armed() const { return pid_ > 0 && ready_; }
    pid_t pid() const { return pid_; }

signals:
    void ready();
    // The guard ended without being disarmed, or did not answer ready in
    // time (then it is killed): Why says how ("killed by signal 9").
    // PortGone: it ended because the port hung up, which the link reports
    // too.
    void ended(const QString& why, bool portGone);

private:
    void controlReadable();
    // The guard has exited (or has to go): reaps it and says so.
    void reap(const QString& before);
    void release();

    pid_t pid_ = -1;
    int control_ = -1;
    int pidfd_ = -1;
    bool ready_ = false;
    std::unique_ptr<QSocketNotifier> controlNotifier_;
    std::unique_ptr<QSocketNotifier> exitNotifier_;
    QTimer readyTimer_;
};

// Where the guard program is looked for, in order: $TEZ_GUARD_PROGRAM alone
// when it is set; else tez-guard beside the program, then in the package's
// helper folder.
QStringList guardProgramPlaces();
// The first of guardProgramPlaces() that is a program; empty when none is.
QString guardProgramPath();
// Why no guard program can be started: the places looked in, each named.
QString guardProgramMissing();
