// Keeps a test engine's runs in the run history: a run is recorded when
// its result list begins, each row as it is made, and closed at the end
// with its verdict and report.
//
// A history that cannot be written never stops a test: the recorder says
// so once per run through onFailure and leaves that run; the next run tries
// again. An open run still open when the recorder goes (the window closed
// or a new run started mid-run) is closed as ABORTED with the reason.
#pragma once

#include "runobserver.h"
#include "runrecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class RunHistory;

class HistoryRecorder : public RunObserver {
public:
    explicit HistoryRecorder(QString fileName);
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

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
    void resultRowAdded(std::int32_t index, const QStringList& cells) override;
    void runEnded(std::int32_t failedResults, const QString& stopReason) override;
    void reportSaved(const QString& fileName, const QByteArray& bytes) override;

    // Closes the open run with this outcome (headless runner).
    void closeRun(const QString& verdict, const QString& reason, int exitCode);
    // The result table no longer shows the last run (a report was opened):
    // a later save is not that run's report.
    void forgetRun() {
        run_ = 0;
        closed_ = false;
    }

    // The run being recorded or recorded last; 0: none.
    std::int64_t runId() const { return run_; }
    // The last run's recording failed.
    bool failed() const { return failed_; }

private:
    template <class F> void write(F action);
    void close(const RunEnd& end);

    QString fileName_;
    std::unique_ptr<RunHistory> history_;
    std::int64_t run_ = 0;
    bool open_ = false;
    // The run is closed in the history: later reports may be added to it.
    bool closed_ = false;
    bool failed_ = false;
    // Set when the engine ended the run (closeAtEnd false).
    RunEnd pendingEnd_;
};

// PASSED, FAILED or ABORTED and the exit code, as the headless runner gives them.
RunEnd runOutcome(std::int32_t failedResults, const QString& stopReason);
