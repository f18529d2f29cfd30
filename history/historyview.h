// What the history's readers (the command-line modes, the History window)
// see: the station's own file and, when the station names one, the line's
// shared server. Runs are listed from both, each once (the station's own
// with whether it is sent or pending); the line figures come from the
// server, or from the file when there is none or the reader asks for it.
//
// It reads, and may wait on the server: use it off the GUI thread. One
// object is used by one thread.
#pragma once

#include "historystore.h"
#include "runhistory.h"
#include "serverhistory.h"
#include "station.h"

#include <memory>

class HistoryView {
public:
    // Opens the file read-only; with a server in Place (and LocalOnly
    // false) the server too. A server that cannot be reached is kept as
    // serverProblem(), not raised.
    explicit HistoryView(const HistoryPlace& place, bool localOnly = false);

    RunHistory& local() { return local_; }
    // Null when there is none or it cannot be reached.
    ServerHistory* server() { return server_.get(); }
    bool wantsServer() const { return wantsServer_; }
    const QString& serverProblem() const { return serverProblem_; }

    QList<RunRecord> runsOf(const QString& serial);
    QList<RunRecord> findRuns(const RunFilter& filter);
    QList<HistoryRow> rowsOf(const RunRecord& run);
    // The store the line figures come from; raises HistoryError when the
    // station names a server that cannot be reached.
    HistoryStore& lineStore();

private:
    QList<RunRecord> merged(QList<RunRecord> local, const QList<RunRecord>& line, int limit);

    RunHistory local_;
    std::unique_ptr<ServerHistory> server_;
    bool wantsServer_ = false;
    QString serverProblem_;
};
