// A test run as --run-test runs it (the same checks before the unit is
// touched, the same engine on its 100 ms clock, prompts taking their
// proposed value, the guard, the safe state, the report and the run
// history), on a controller that goes on serving the program and its
// scripts. It does not wait for the run: the run goes on in the event loop,
// owns the source while it runs (other senders' commands are refused) and
// holds the polling so its steps have the link.
//
// Thread rules: GUI thread, as the controller.
#pragma once

#include "runclock.h"
#include "stopwatch.h"

#include <QObject>
#include <QString>
#include <QTextStream>

#include <memory>

class CellTable;
class HeadlessView;
class HistoryRecorder;
class RunSafety;
class SessionTestLink;
class SourceController;
class TestEngine;

class TestRunJob : public QObject {
    Q_OBJECT
public:
    enum class State { Running, Passed, Failed, Aborted };

    // Controller must outlive the run.
    explicit TestRunJob(SourceController& controller, QObject* parent = nullptr);
    // A run still going is cut short, with its safe state.
    ~TestRunJob() override;
    TestRunJob(const TestRunJob&) = delete;
    TestRunJob& operator=(const TestRunJob&) = delete;

    // Checks File as the runner does and starts it for Sender (who is named
    // in the run's log); the reason when it cannot be started, nothing sent.
    // The first step goes once the guard has answered; a guard that does
    // not ends the run (Aborted, no report) with the reason in the log.
    QString start(const QString& file, const QString& sender);
    // Cuts the run short with Reason: the safe state goes, the report is
    // written.
    void abort(const QString& reason);

    bool running() const { return state_ == State::Running; }
    State state() const { return state_; }
    // The report once it is written; empty before.
    const QString& reportFile() const { return reportFile_; }
    // The run's clock, on the session's (a test that moves that clock ticks
    // it with tickIfDue()).
    RunClock& runClock() { return runClock_; }
signals:
    void finished();
    // What the runner would print on stderr, a line at a time.
    void logged(const QString& line);

private:
    // The guard has answered: the engine starts.
    void begin();
    // Ends a run whose guard never answered: nothing was sent.
    void notStarted(const QString& reason);
    void tick();
    void end();
    void passOnLog();

    SourceController& controller_;
    QString errText_;
    QTextStream err_{&errText_};
    QString testFile_;
    QString plannedReport_;
    QString reportFile_;
    State state_ = State::Running;
    bool lost_ = false;
    // The engine has started (after the guard answered).
    bool begun_ = false;
    // Within start(): a guard failure is the start's.
    bool starting_ = false;
    QString startFailure_;
    bool holdsPolling_ = false;
    std::unique_ptr<CellTable> steps_;
    std::unique_ptr<CellTable> results_;
    std::unique_ptr<HeadlessView> view_;
    std::unique_ptr<SessionTestLink> link_;
    std::unique_ptr<TestClock> clock_;
    std::unique_ptr<RunSafety> safety_;
    std::unique_ptr<HistoryRecorder> history_;
    std::unique_ptr<TestEngine> engine_;
    RunClock runClock_;
};
