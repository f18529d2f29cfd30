// Waiting and memory figures shared by the benchmarks.
#pragma once

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs the event loop (idle between events) until done() or the deadline;
// done() is looked at every checkMs.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs, int checkMs = 50) {
    // done() is asked once per check and its answer kept: it may consume
    // what it looks at (a process's output).
    bool met = done();
    if (met)
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    });
    check.start(checkMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return met;
}

// "VmRSS" (resident now) or "VmHWM" (its peak) of this process, MiB, as
// the process holds it: heap that was freed but is kept by the allocator
// counts, as it does for the machine.
inline double statusMiB(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ')[0].toDouble() / 1024.0;
    return 0;
}

inline double residentMiB() {
    return statusMiB("VmRSS");
}
