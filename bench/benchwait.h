// Waiting and memory figures shared by the benchmarks.
#pragma once

#include <QEventLoop>
#include <QFile>
#include <QList>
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

// Resident memory as the process holds it: heap that was freed but is kept
// by the allocator counts, as it does for the machine.
inline double residentMiB() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}
