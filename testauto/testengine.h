// The test run engine: executes the step table one step per tick of the
// window's 100 ms clock, lets the test language act, sends command lines to
// the source and to external instruments, evaluates answers against the
// step's limits and collects the result table.
//
// The engine is plain code: the window (or the headless runner) drives it
// by calling tick() from its timer and the button actions, and gives it
// what it needs through three small interfaces: the view (timer state, check
// boxes, display fields, messages, the operator prompt), the link to the
// instruments, and the clock of the stopwatch. Tests call tick() directly.
//
// GUI thread only. The run state is a TestRunState: the engine's own, or
// one handed in that outlives it.
#pragma once

#include "gpibstep.h"
#include "link.h"
#include "rowtable.h"
#include "runobserver.h"
#include "stopwatch.h"
#include "testfile.h"
#include "testlanguage.h"
#include "testreport.h"
#include "testrunstate.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// What the engine needs of the window it runs in.
class TestView {
public:
    virtual ~TestView() = default;

    // The run clock (the window's 100 ms timer).
    virtual bool timerEnabled() const = 0;
    virtual void setTimerEnabled(bool on) = 0;

    // "Start at Step 1", "Stop at Error", "Auto Save".
    virtual bool startAtStep1() const = 0;
    virtual bool stopAtError() const = 0;
    virtual bool autoSave() const = 0;

    // The report header fields; the date field.
    virtual TestHeader headerFields() const = 0;
    virtual void setSerialField(const QString& serial) = 0;
    virtual void showDate(const QString& date) = 0;
    virtual void setRepeatStepVisible(bool visible) = 0;

    // The result field, drawn red after a failed limit.
    virtual void showResult(const QString& text) = 0;
    virtual void setResultFailed(bool failed) = 0;
    // The running step's number, comment and limits.
    virtual void showStepNumber(const QString& nr) = 0;
    virtual void showStepInfo(const QString& comment, const QString& lower,
                              const QString& upper) = 0;
    virtual void repaintNow() {}
    // A "UACTIME" step waits: call tick() again in Ms milliseconds (while
    // the run clock is on) so the wait ends on time, and count the next
    // tick's period from there (RunClock::wakeAfter). Without it the run
    // clock's own ticks end the wait, up to one period late.
    virtual void wakeAfter(std::int32_t /*ms*/) {}
    // Milliseconds until the run clock's next tick (RunClock::msToNextTick);
    // -1: the view cannot tell, and a tick is taken to start now.
    virtual std::int32_t msToNextTick() const { return -1; }

    // An error box; the run clock keeps going while it is open.
    virtual void showError(const QString& message) = 0;
    // Asks the operator for a value; returns Proposed when not confirmed.
    virtual QString askValue(const QString& proposed, const QString& prompt) = 0;
};

// The instruments: the source's link, the instrument port, GPIB devices.
class TestLink {
public:
    virtual ~TestLink() = default;
    // The source answers only when its answer is read back (GPIB): its steps
    // then go as GPIB steps on its device, the answer read in the same call.
    // Otherwise answers come as lines (answerArrived).
    virtual bool sourceReadsBack() const { return false; }
    // A bus call is under way (GPIB, which blocks while it reads): no step
    // runs until it is back. A line link's wait for an answer holds no step.
    virtual bool busy() const { return false; }
    // A line for the diagnostics list (an answer nobody waited for).
    virtual void diagnostic(const QString& /*line*/) {}
    virtual void sendToSource(const QByteArray& line) = 0;
    // The run was stopped: its lines still waiting for their turn never go,
    // so none follows the safe state.
    virtual void dropWaitingLines() {}
    // Asks the source (Instrument false) or the instrument port a query and
    // hands its answer or time-out to Done, unless Context is gone by then.
    // The query lives within its step, TimeoutMs from now: it goes and is
    // answered by then, or it times out, sent or not. False when this link
    // cannot ask: the line was sent, and its answer comes as a line
    // (answerArrived).
    using AnswerDone = std::function<void(const LinkAnswer& answer)>;
    virtual bool ask(bool instrument, const QByteArray& line, QObject* context, AnswerDone done,
                     int timeoutMs) {
        (void)context;
        (void)done;
        (void)timeoutMs;
        if (instrument)
            sendToInstrument(line);
        else
            sendToSource(line);
        return false;
    }
    virtual void openInstrumentPort() = 0;
    virtual bool instrumentPortOpen() = 0;
    virtual std::int32_t instrumentPortNumber() = 0;
    virtual void sendToInstrument(const QByteArray& line) = 0;
    // Makes the calls of one GPIB step (runGpibStep) without waiting for
    // them; the link fills in the configured device it returns to. Done gets
    // the answer later, on this thread, unless the link is gone by then.
    virtual void gpibStep(const GpibStepCall& call,
                          std::function<void(const QByteArray& answer)> done) = 0;
};

class TestEngine {
public:
    // With a run state of its own, fresh.
    TestEngine(RowTable& steps, RowTable& results, TestView& view, TestLink& link,
               TestClock& clock);
    // On KeptState, which must outlive the engine and keeps what this run
    // leaves in it for the next engine.
    TestEngine(RowTable& steps, RowTable& results, TestView& view, TestLink& link, TestClock& clock,
               TestRunState& keptState);

    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // The run state a freshly opened window starts with.
    void resetRunState();
    TestRunState& state() { return state_; }
    const TestRunState& state() const { return state_; }

    // The button actions.
    void start();
    void pause();
    void continueRun();
    void singleStep();
    void repeatStep();
    // A press or click on a step row: Single Step (and Start without "Start
    // at Step 1") resumes there.
    void selectRow(std::int32_t row);
    // A new table was loaded: the next Single Step starts at step 1.
    void rewind();

    // One tick of the run clock. When the tick raises (a port that cannot
    // send), the run is stopped with stopRun() before the exception leaves:
    // a unit is never measured over a link that has gone.
    void tick();

    // A serial answer line, line end included: evaluated when the current
    // step waits for one; otherwise it came after its step ended and is
    // logged as a diagnostic line and ignored, so it never counts for
    // another step.
    void answerArrived(const QByteArray& line);
    // A line that is no query's answer (none waited, or it came after its
    // query's time-out). During a run it is listed as a result row marked
    // "Error!", so a run with strays never passes.
    void strayArrived(const QByteArray& line);
    // Stray lines of this run, with their times.
    const QStringList& strays() const { return strays_; }
    // Evaluates an answer line against the current step's limits.
    void evaluateAnswer(const QByteArray& line);
    // Adds a result row for the current step (unless its "Show" cell is
    // "0") and shows the result text.
    void addResultRow(const QString& lowerLimit, const QString& upperLimit, const QString& result,
                      const ResultNumbers& numbers = {});

    // What a run cut short did to make the source safe: the text of the row
    // that names it (empty: no row), marked "Error!" when Failed.
    struct SafeStateOutcome {
        QString text;
        bool failed = false;
    };
    // Called by stopRun() after the "Run stopped here" row, before the run
    // is reported ended: sends the safe state at once and says what was done.
    void setSafeStateOnStop(std::function<SafeStateOutcome(const QString& reason)> send) {
        safeStateOnStop_ = std::move(send);
    }
    // A row naming the safe state, for one sent later (when a lost link came
    // back, or at the window's Stop).
    void addSafeStateRow(const SafeStateOutcome& outcome);

    // Told of every run, row and saved report (the run history); null: nobody.
    void setRunObserver(RunObserver* observer) { observer_ = observer; }

    // The report as it stands: the header values, the date, the results.
    ReportHeader reportHeader() const;
    // Writes the report to FileName, replacing a file there ("Save Report",
    // whose dialog asked first).
    void saveReport(const QString& fileName);
    // Writes the report to FileName or, when a file has that name by then,
    // to the first free name with "_1", "_2", ... (the automatic save and a
    // run without a window: no record is lost). Returns the name written.
    QString saveNewReport(const QString& fileName);
    // The result list holds rows of a run that no report file holds yet.
    bool unsavedResults() const { return unsavedResults_; }
    // The result table now shows what a report file holds (one was opened).
    void resultsSaved() { unsavedResults_ = false; }

    // A "UACTIME" step waits for its time: the event loop runs meanwhile,
    // and each tick only looks whether the time has come.
    bool waiting() const { return uacWaiting_; }

    // True from the end of a test ("END", "SEND" or a row outside the
    // table, or stopRun()) until the next Start, Single Step or Repeat Step.
    bool ended() const { return ended_; }

    // Ends a run in progress where it stands (a lost connection, a time
    // limit): the clock stops and a last result row marked "Error!" names
    // the step and Reason. Does nothing when no run is in progress.
    void stopRun(const QString& reason);
    // The reason of the last stopRun() of this run; empty when it was not cut short.
    const QString& stopReason() const { return stopReason_; }
    // The step the run was stopped at.
    std::int32_t stoppedAtStep() const { return stoppedAtStep_; }

    // Results marked "Error!" since the result list was started, hidden
    // ones (a "Show" cell of "0") included; the hidden ones as "Nr. Comment".
    std::int32_t failedResults() const { return failedResults_; }
    const QStringList& hiddenFailures() const { return hiddenFailures_; }

    // Where the automatic save goes; empty: the report folder beside the
    // program.
    QString autoSaveFolder;
    // The date the report and the window show: today in the short format.
    QString reportDate = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);

private:
    void reportWritten(const QString& fileName, const QByteArray& bytes);
    void runTick();
    // Steps 9 to 13 of a tick: substitution, sending, countdown, end of tick.
    void finishTick();
    // "UACTIME": true when its time (or this visit's cap) has come, with
    // the elapsed milliseconds as the step's result text.
    bool uacTimeReached();
    void sendCommand();
    // Sends the step by its link; raises GateRefusal when the gate to the
    // source refuses its line.
    void sendStep(const QString& cell);
    void sendSerial(const QString& cell);
    void sendGpib(const QString& cell);
    // The waiting step's answer (an external one is in the meter's format),
    // or its "no answer" row when none came.
    void takeStepAnswer(bool answered, const QByteArray& line, bool external);
    void gpibStepDone(const QByteArray& answer, bool external, bool query);
    void endTest();
    void endOfTick();
    void internalKeyword(const Keyword& keyword);
    void askOperator(std::int32_t var);
    void takeHeaderFields();
    void startResultList();
    void beginRun(std::int32_t row);
    // The step that asked a query ends without its answer: a row marked
    // "Error!" says Why. True when a query was pending.
    bool endPendingQuery(const QString& why);
    // How long a query of the present step waits for its answer.
    int stepTimeoutMs() const;
    // What came of the query the engine asked as number Query.
    void askedAnswer(std::int32_t query, bool external, const LinkAnswer& answer);
    // A result row marked "Error!" for the current step, whatever its "Show"
    // cell says.
    void errorRow(const QString& comment, const QString& result);
    // Appends Row to the result table, whatever the step's "Show" cell
    // says, and tells the observer.
    void appendRow(const QStringList& row);

    bool rowInTable(std::int32_t row) const;
    QString stepCell(std::int32_t col) const;
    QString commandCell() const;
    void showStepInfo();

    RowTable& steps_;
    RowTable& results_;
    TestView& view_;
    TestLink& link_;
    TestClock& clock_;
    // Null when the state is kept outside.
    std::unique_ptr<TestRunState> ownState_;
    TestRunState& state_;
    RunObserver* observer_ = nullptr;
    std::function<SafeStateOutcome(const QString& reason)> safeStateOnStop_;

    // The current step's command line as it goes out.
    QString commandLine_;
    // The answers of asked queries come through it: none reach a gone engine.
    QObject answerContext_;
    // Numbers the asked queries, so an answer can tell it is the pending one.
    std::int32_t queryNumber_ = 0;
    QStringList strays_;
    // The result text of a step that has no answer to evaluate.
    QString stepResultText_;
    bool ended_ = false;
    // A query was sent in the current step and its answer has not come yet.
    bool answerPending_ = false;
    // The current step's GPIB calls have not come back: no tick runs until
    // they have, as no tick ran while the calls blocked the thread.
    bool gpibStepPending_ = false;
    std::int32_t pendingRow_ = 0;
    // A "UACTIME" step waits for its time.
    bool uacWaiting_ = false;
    // The run ended or a new table was loaded, and no row was picked since:
    // Single Step begins at step 1, not after the row the run ended on.
    bool singleStepFromStart_ = false;
    QString stopReason_;
    std::int32_t stoppedAtStep_ = 0;
    std::int32_t failedResults_ = 0;
    bool unsavedResults_ = false;
    QStringList hiddenFailures_;
};
