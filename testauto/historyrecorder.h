// Keeps a test engine's runs in the run history: a run is recorded when
// its result list begins, each row as it is made, and closed at the end
// with its verdict and report.
//
// The recorder only hands each step to the station's history writer (a
// thread of its own, historywriter.h), so recording costs the engine's
// thread no I/O. A history that cannot be written never stops a test: the
// recorder says so once per run through onFailure, on its own thread, and
// leaves that run; the next run tries again. A run still open when the
// recorder goes (the window closed or a new run started mid-run) is closed
// as ABORTED with the reason.
#pragma once

#include "runobserver.h"
#include "runrecord.h"
#include "station.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class HistoryWriter;

class HistoryRecorder : public RunObserver {
public:
    explicit HistoryRecorder(HistoryPlace place);
    // The file alone, with the default key and no server.
    explicit HistoryRecorder(const QString& fileName);
    // Lets the writer finish on its own: nothing here waits for it.
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Where the next run goes (the station file may name a server); takes
    // effect when no run is open.
    void setPlace(const HistoryPlace& place);

    // What the next run is recorded with, set by the owner before it starts.
    QString testFile;
    QString identification;
    // The station's name (stationName); empty: the host name.
    QString station;
    // The window closes a run when the engine ends it; the headless runner
    // closes it itself once its report is written (closeRun).
    bool closeAtEnd = true;
    // The history was not updated: why. Called at most once per run.
    std::function<void(const QString& why)> onFailure;

    void runStarted(const ReportHeader& header) override;
    void resultRowAdded(std::int32_t index, const QStringList& cells,
                        const ResultNumbers& numbers) override;
    void runEnded(std::int32_t failedResults, const QString& stopReason) override;
    void reportSaved(const QString& fileName, const QByteArray& bytes) override;
    QString chainHead() const override;

    // Closes the open run with this outcome (headless runner).
    void closeRun(const QString& verdict, const QString& reason, int exitCode);
    // The result table no longer shows the last run (a report was opened):
    // a later save is not that run's report.
    void forgetRun() {
        run_.clear();
        closed_ = false;
    }

    // Waits until the runs are on disk and, with a server, sent or found
    // unreachable; then says any failure through onFailure. For the
    // headless runner and tests: it blocks.
    void flush(int timeoutMs = 30000);

    // The local number of the run being recorded or recorded last, once
    // written; 0: none.
    std::int64_t runId() const;
    // The last run's recording failed.
    bool failed() const;
    // With a server: whether the last closed run is on it, or why not.
    bool sent() const;
    QString serverProblem() const;
    bool hasServer() const;

private:
    struct Mailbox;
    void close(const RunEnd& end);
    void deliver();
    void makeWriter();

    HistoryPlace place_;
    std::unique_ptr<HistoryWriter> writer_;
    std::shared_ptr<Mailbox> mailbox_;
    // Receives the writer's news on the recorder's thread.
    std::unique_ptr<QObject> notifier_;
    QString run_;
    bool open_ = false;
    // The run is closed in the history: later reports may be added to it.
    bool closed_ = false;
    // Set when the engine ended the run (closeAtEnd false).
    RunEnd pendingEnd_;
};

// PASSED, FAILED or ABORTED and the exit code, as the headless runner gives them.
RunEnd runOutcome(std::int32_t failedResults, const QString& stopReason);
