/*
 * Combines the station's file and the line's server into one reading side. The constructor opens
 * the file read-only and then tries the server, keeping a bad address or failed connection as text
 * instead of raising it. Run lists start from the file and take from the server just the runs the
 * file lacks, while rows and line figures come from a single store.
 */
#include "historyview.h"

#include <QSet>

#include <algorithm>
#include <exception>

HistoryView::HistoryView(const HistoryPlace& place, bool localOnly)
    : local_(place.file, RunHistory::Access::ReadOnly),
      wantsServer_(!place.server.isEmpty() && !localOnly) {
    local_.setKeyFile(place.keyFile);
    local_.setServerConfigured(!place.server.isEmpty());
    if (!wantsServer_)
        return;
    QString problem;
    const ServerAddress address = parseServerAddress(place.server, &problem);
    if (!problem.isEmpty()) {
        serverProblem_ = problem;
        return;
    }
    try {
        server_ = std::make_unique<ServerHistory>(address);
    } catch (const std::exception& e) {
        serverProblem_ = QString::fromLocal8Bit(e.what());
    }
}

// A run in both lists keeps its local record. The stable sort leaves runs with the same start time
// local first, and the limit is applied after sorting, so the newest of both lists stay; 0 means
// no limit.
QList<RunRecord> HistoryView::merged(QList<RunRecord> local, const QList<RunRecord>& line,
                                     int limit) {
    QSet<QString> known;
    for (const RunRecord& run : local)
        known.insert(run.start.uuid);
    for (const RunRecord& run : line)
        if (!known.contains(run.start.uuid))
            local << run;
    std::stable_sort(local.begin(), local.end(), [](const RunRecord& a, const RunRecord& b) {
        return a.start.started > b.start.started;
    });
    if (limit > 0 && local.size() > limit)
        local.resize(limit);
    return local;
}

QList<RunRecord> HistoryView::runsOf(const QString& serial) {
    QList<RunRecord> runs = local_.runsOf(serial);
    if (server_)
        runs = merged(runs, server_->runsOf(serial), 0);
    return runs;
}

QList<RunRecord> HistoryView::findRuns(const RunFilter& filter) {
    QList<RunRecord> runs = local_.findRuns(filter);
    if (server_)
        runs = merged(runs, server_->findRuns(filter), filter.limit);
    return runs;
}

QList<HistoryRow> HistoryView::rowsOf(const RunRecord& run) {
    // A positive id sends the question to the file, any other to the server; without a server the
    // latter gives an empty list.
    if (run.id > 0)
        return local_.rowsOf(run);
    return server_ ? server_->rowsOf(run) : QList<HistoryRow>();
}

HistoryStore& HistoryView::lineStore() {
    if (!wantsServer_)
        return local_;
    if (!server_)
        throw HistoryError(serverProblem_.toStdString());
    return *server_;
}
