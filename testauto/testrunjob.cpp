/*
 * Runs one test file on the source without a user at the screen. start() does the checks and
 * builds the parts, the guard's ready answer calls begin(), and the run clock then calls tick()
 * until headlessTick reports the end. end() saves the report, closes the history entry and emits
 * finished(). A run that ends before begin() goes through notStarted() instead. Messages collect
 * in err_ and leave as logged() signals through passOnLog().
 */
#include "testrunjob.h"

#include "headlessparts.h"
#include "historyrecorder.h"
#include "runhistory.h"
#include "runsafety.h"
#include "session.h"
#include "sourcecontroller.h"
#include "station.h"
#include "testengine.h"
#include "testlink.h"
#include "testreport.h"

#include <QFileInfo>

#include <utility>

TestRunJob::TestRunJob(SourceController& controller, QObject* parent)
    : QObject(parent), controller_(controller), clock_(testClockOn(controller.session().clock())),
      runClock_(controller.session().clock(), [this] { tick(); }) {}

TestRunJob::~TestRunJob() {
    if (!running())
        return;
    if (!begun_) {
        notStarted(QStringLiteral("the program ended"));
        return;
    }
    // Calls end() directly, as no further tick will come: the report and the history entry are
    // still written.
    engine_->stopRun(QStringLiteral("the program ended"));
    end();
}

QString TestRunJob::start(const QString& file, const QString& sender) {
    Session& session = controller_.session();
    testFile_ = QFileInfo(file).absoluteFilePath();
    try {
        TestHeader header;
        steps_ = std::make_unique<CellTable>(loadTest(testFile_, header, err_));
        safety_ = std::make_unique<RunSafety>(session);
        safety_->log = [this](const QString& line) { err_ << line << Qt::endl; };
        // The gate's copy judges the steps; a station file that failed
        // closed refuses every run.
        const QStringList refusals = safety_->stepRefusals(*steps_);
        if (!refusals.isEmpty())
            notRun(QStringLiteral("Test file \"%1\" refused by the station's limits: %2")
                       .arg(testFile_, refusals.join(QLatin1String("; "))));
        // The report's name is chosen and tested before the run, so an unwritable place is found
        // before any step has gone out.
        plannedReport_ =
            unusedReportName(autoSaveReportName(reportFolder(), header.unit, header.serial));
        checkWritable(plannedReport_, "report");
        if ((!session.commandIsSerial() || hasGpibSteps(*steps_)) && !session.probeGpib(true))
            notRun(
                QStringLiteral("The test needs GPIB, but no usable GPIB driver library was found"));
        if (!controller_.connected() || !controller_.link().isOpen())
            notRun(QStringLiteral("The source is not connected"));

        history_ = std::make_unique<HistoryRecorder>(historyFileName());
        history_->testFile = testFile_;
        history_->identification = controller_.model().identity().identification;
        history_->station = stationName(session.station);
        // The entry stays open after the last step, because end() closes it with an outcome that
        // includes the saving of the report.
        history_->closeAtEnd = false;
        history_->onFailure = [this](const QString& why) {
            err_ << "HISTORY NOT UPDATED: " << why << Qt::endl;
        };

        results_ = std::make_unique<CellTable>(RESULT_COL_COUNT, 1);
        writeResultTitles(*results_);
        view_ = std::make_unique<HeadlessView>(header, err_);
        link_ = std::make_unique<SessionTestLink>(controller_);
        engine_ = std::make_unique<TestEngine>(*steps_, *results_, *view_, *link_, *clock_);
    } catch (const std::exception& e) {
        state_ = State::Aborted;
        return QString::fromLocal8Bit(e.what());
    }
    // The run owns the source from here; its first byte waits until the
    // guard holds the port and has answered ready. A guard that cannot be
    // started at once is the start's failure; one that fails to answer
    // ends the run before a step.
    starting_ = true;
    safety_->armGuard(
        QString(), [this] { begin(); },
        [this](const QString& why) {
            const QString reason =
                QStringLiteral("The guard process cannot be started: %1 (a station file with "
                               "[SafeState] Guard=false runs without it)")
                    .arg(why);
            // While start() is still on the stack it returns the reason itself, without
            // finished(). Later the caller has moved on, so notStarted() logs it and emits the
            // signal.
            if (starting_)
                startFailure_ = reason;
            else
                notStarted(reason);
        });
    starting_ = false;
    if (!startFailure_.isEmpty()) {
        state_ = State::Aborted;
        return std::exchange(startFailure_, QString());
    }
    err_ << "Test run started by " << sender << ": " << testFile_ << Qt::endl;
    passOnLog();
    return {};
}

void TestRunJob::notStarted(const QString& reason) {
    if (safety_)
        safety_->disarmGuard();
    state_ = State::Aborted;
    err_ << reason << Qt::endl;
    passOnLog();
    emit finished();
}

void TestRunJob::begin() {
    // The guard's answer can come after an abort; the run must not start then, nor a second time.
    if (!running() || begun_)
        return;
    begun_ = true;
    // The engine reports to the link, which sets the run's owner at the controller and passes each
    // call on to the history.
    link_->setNextObserver(history_.get());
    engine_->setRunObserver(link_.get());
    safety_->attach(*engine_);
    view_->engine = engine_.get();
    view_->clock = &runClock_;
    link_->watch([this](const QByteArray& line) { engine_->strayArrived(line); },
                 [this](const QString& reason) {
                     // Set before the stop, so that tick() and the message in end() can tell a
                     // lost port from a line that was not sent, which only stops the run.
                     lost_ = true;
                     engine_->stopRun(reason);
                 },
                 [this](const QString& reason) { engine_->stopRun(reason); });
    // The run's steps have the link to themselves, as the runner's have.
    holdsPolling_ = controller_.holdPolling(SessionTestLink::SENDER);
    engine_->resetRunState();
    engine_->start();
    runClock_.start();
}

void TestRunJob::abort(const QString& reason) {
    if (!running())
        return;
    if (!begun_) {
        notStarted(reason);
        return;
    }
    engine_->stopRun(reason);
    // Ends the run now if the engine has already stopped, without waiting for the clock.
    tick();
}

void TestRunJob::tick() {
    if (!running() || !begun_)
        return;
    passOnLog();
    if (headlessTick(*engine_, *view_, lost_))
        end();
}

void TestRunJob::end() {
    // The clock and the watchers go first, so that no tick or late hang-up reaches a run that is
    // being closed.
    runClock_.stop();
    view_->clock = nullptr;
    link_->watch({}, {});
    if (safety_->pending())
        safety_->giveUp(QStringLiteral("the link was not back when the run ended"));
    safety_->disarmGuard();
    if (holdsPolling_)
        controller_.resumePolling(SessionTestLink::SENDER);
    holdsPolling_ = false;

    // Failed results decide only when nothing stopped the run: two failures give Failed, two
    // failures and a stop reason give Aborted, and so does a report that cannot be saved.
    State verdict = engine_->failedResults() == 0 ? State::Passed : State::Failed;
    if (!engine_->stopReason().isEmpty()) {
        verdict = State::Aborted;
        err_ << (lost_ ? "connection lost at step " : "stopped at step ")
             << engine_->stoppedAtStep() << ": " << engine_->stopReason() << Qt::endl;
    }
    QString reportError;
    try {
        // Never over a report already there (another run's of the same unit).
        reportFile_ = engine_->saveNewReport(plannedReport_);
    } catch (const std::exception& e) {
        reportError = QString::fromLocal8Bit(e.what());
        err_ << reportError << Qt::endl;
        verdict = State::Aborted;
    }
    RunEnd outcome = runOutcome(engine_->failedResults(), engine_->stopReason());
    // A failed save replaces the outcome, so the history names that error even if the run was
    // stopped for another reason; the log has both.
    if (!reportError.isEmpty())
        outcome = runOutcome(0, reportError);
    history_->closeRun(outcome.verdict, outcome.reason, outcome.exitCode);
    state_ = verdict;
    // Comes after closeRun, whose failure message goes to err_ too, and before finished(), so
    // receivers have the whole log and the final state.
    passOnLog();
    emit finished();
}

void TestRunJob::passOnLog() {
    err_.flush();
    const qsizetype end = errText_.lastIndexOf(QLatin1Char('\n'));
    if (end < 0)
        return;
    // Only whole lines leave: from "a\nb\nc" the lines a and b are sent, and c waits for its line
    // end.
    for (const QString& line : errText_.left(end).split(QLatin1Char('\n')))
        emit logged(line);
    errText_.remove(0, end + 1);
}
