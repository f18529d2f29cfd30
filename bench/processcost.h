// What another process costs while it runs, read from /proc, and the query
// times tez-sim writes to its --log file: the polling benchmarks measure the
// program, the bare loops and the simulator's view of the line with them.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <time.h>

#include <cstdint>
#include <vector>

// CPU time of every thread of Pid so far (user and system, in ns: the
// scheduler's own account, finer than the clock ticks of /proc/PID/stat),
// and its voluntary context switches: each one a wake-up after waiting.
struct ProcessCost {
    std::int64_t cpuNs = 0;
    std::int64_t wakeUps = 0;
};

inline ProcessCost processCost(qint64 pid) {
    ProcessCost cost;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(taskDir + '/' + task + "/schedstat");
        if (schedstat.open(QIODevice::ReadOnly))
            cost.cpuNs += schedstat.readAll().split(' ').value(0).toLongLong();
        QFile status(taskDir + '/' + task + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                cost.wakeUps += line.mid(24).trimmed().toLongLong();
    }
    return cost;
}

// Seconds on the monotonic clock, the clock of tez-sim's log.
inline double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// When each query reached the source (seconds, monotonic, microsecond
// resolution) in tez-sim's log, From <= time < To.
inline std::vector<double> sourceQueryTimes(const QString& log, double from = 0,
                                            double to = 1e300) {
    std::vector<double> times;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return times;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "<seconds>.<microseconds> source < <line>"
        const int at = line.indexOf(" source < ");
        if (at <= 0)
            continue;
        const double t = line.left(at).toDouble();
        if (t >= from && t < to)
            times.push_back(t);
    }
    return times;
}
