/*
 * Turns the events of a test run into records that a HistoryWriter stores, all of them under the
 * run's uuid in run_. A start opens the run, rows are appended while it is open, and its verdict,
 * reason and report details gather in pendingEnd_ until close() hands them over. Failures travel
 * back the other way: the writer posts them in a shared mailbox, and a queued call brings them to
 * onFailure on the recorder's thread.
 */
#include "historyrecorder.h"

#include "historywriter.h"
#include "recordhash.h"
#include "runhistory.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>
#include <utility>

namespace {

const QString ABORTED = QStringLiteral("ABORTED");

} // namespace

// The writer's failures, handed to the recorder's thread. The writer may
// outlive the recorder: once it is gone, nothing is posted.
struct HistoryRecorder::Mailbox {
    std::mutex mutex;
    QObject* receiver = nullptr;
    QStringList failures;
    QString lastFailedRun;

    // The lock is held across the check and the queued call, so the destructor cannot clear the
    // receiver in between. The bare recorder pointer is used only inside that call, which Qt drops
    // once the receiver is destroyed.
    void post(const QString& run, const QString& why, HistoryRecorder* recorder) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!receiver)
            return;
        failures << why;
        lastFailedRun = run;
        QMetaObject::invokeMethod(
            receiver, [recorder] { recorder->deliver(); }, Qt::QueuedConnection);
    }
};

// A stop reason outranks the count: 3 failed results with a stop reason give ABORTED and 2, not
// FAILED and 1.
RunEnd runOutcome(std::int32_t failedResults, const QString& stopReason) {
    RunEnd end;
    if (!stopReason.isEmpty()) {
        end.verdict = ABORTED;
        end.reason = stopReason;
        end.exitCode = 2;
    } else if (failedResults > 0) {
        end.verdict = QStringLiteral("FAILED");
        end.exitCode = 1;
    } else {
        end.verdict = QStringLiteral("PASSED");
    }
    return end;
}

HistoryRecorder::HistoryRecorder(HistoryPlace place)
    : place_(std::move(place)), mailbox_(std::make_shared<Mailbox>()),
      notifier_(std::make_unique<QObject>()) {
    // Set before the writer starts, as post() drops whatever comes while there is no receiver.
    mailbox_->receiver = notifier_.get();
    makeWriter();
}

HistoryRecorder::HistoryRecorder(const QString& fileName)
    : HistoryRecorder(localHistoryPlace(fileName)) {}

// The order matters: an open run is closed while the writer is still held, then the mailbox is cut
// off, and only then is the writer released.
HistoryRecorder::~HistoryRecorder() {
    if (open_) {
        RunEnd end;
        end.verdict = ABORTED;
        end.reason = QStringLiteral("the run was left before it ended");
        end.exitCode = 2;
        close(end);
    }
    {
        std::lock_guard<std::mutex> lock(mailbox_->mutex);
        mailbox_->receiver = nullptr;
    }
    HistoryWriter::release(std::move(writer_));
}

void HistoryRecorder::makeWriter() {
    writer_ = std::make_unique<HistoryWriter>(place_, station);
    writer_->onFailure = [mailbox = mailbox_, this](const QString& run, const QString& why) {
        mailbox->post(run, why, this);
    };
    writer_->start();
}

// Does nothing while a run is open, so that one writer gets the whole run; the new place is not
// remembered for later.
void HistoryRecorder::setPlace(const HistoryPlace& place) {
    if (open_ || (place.file == place_.file && place.server == place_.server &&
                  place.keyFile == place_.keyFile))
        return;
    place_ = place;
    HistoryWriter::release(std::move(writer_));
    makeWriter();
}

// The list is emptied under the lock but reported outside it, so a slow onFailure never blocks a
// post. One call takes all waiting failures, and later queued calls may find none.
void HistoryRecorder::deliver() {
    QStringList failures;
    {
        std::lock_guard<std::mutex> lock(mailbox_->mutex);
        failures.swap(mailbox_->failures);
    }
    for (const QString& why : failures)
        if (onFailure)
            onFailure(why);
}

void HistoryRecorder::flush(int timeoutMs) {
    writer_->flushToServer(timeoutMs);
    // Called directly, so failures are reported even when no event loop runs to deliver the queued
    // call.
    deliver();
}

void HistoryRecorder::runStarted(const ReportHeader& header) {
    if (open_) {
        RunEnd end;
        end.verdict = ABORTED;
        end.reason = QStringLiteral("a new run was started before it ended");
        end.exitCode = 2;
        close(end);
    }
    closed_ = false;
    RunStart start;
    start.uuid = newRunUuid();
    start.started = QDateTime::currentDateTimeUtc();
    start.station = station.isEmpty() ? stationName(StationSettings()) : station;
    start.reporter = header.reporter;
    start.unit = header.unit;
    start.serial = header.serial;
    start.testFile = testFile.isEmpty() ? QString() : QFileInfo(testFile).absoluteFilePath();
    // The writer's thread reads the test file for its hash.
    start.programVersion = QCoreApplication::applicationVersion();
    start.identification = identification;
    start.sourceModel = modelOf(identification);
    // Clears the report path and hash left by the previous run.
    pendingEnd_ = RunEnd();
    run_ = start.uuid;
    open_ = true;
    writer_->beginRun(start);
}

void HistoryRecorder::resultRowAdded(std::int32_t index, const QStringList& cells,
                                     const ResultNumbers& numbers) {
    if (!open_)
        return;
    // value() gives an empty string for a missing cell, so a short row is still recorded.
    writer_->appendRow(run_, index,
                       HistoryRow{cells.value(0), cells.value(1), cells.value(2), cells.value(3),
                                  cells.value(4), cells.value(5), numbers.unit, numbers.lower,
                                  numbers.result, numbers.upper});
}

void HistoryRecorder::runEnded(std::int32_t failedResults, const QString& stopReason) {
    if (!open_)
        return;
    const RunEnd outcome = runOutcome(failedResults, stopReason);
    // Copied field by field, because assigning the whole outcome would wipe a report path and hash
    // already noted. With closeAtEnd false the run stays open for closeRun().
    pendingEnd_.verdict = outcome.verdict;
    pendingEnd_.reason = outcome.reason;
    pendingEnd_.exitCode = outcome.exitCode;
    if (closeAtEnd)
        close(pendingEnd_);
}

void HistoryRecorder::reportSaved(const QString& fileName, const QByteArray& bytes) {
    if (run_.isEmpty() || (!open_ && !closed_))
        return;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (open_) {
        // Kept for the closing record; a second save before the close replaces the first.
        pendingEnd_.reportPath = path;
        pendingEnd_.reportSha256 = sha256Hex(bytes);
        return;
    }
    // Saved after the run was closed: a record of its own in the chain.
    writer_->addReport(run_, path, sha256Hex(bytes), QDateTime::currentDateTimeUtc());
}

QString HistoryRecorder::chainHead() const {
    const ChainHead head = writer_->head();
    return head.isEmpty() ? QString() : head.text();
}

// Overrides what runEnded() noted: a run that passed but whose report could not be written is
// closed as ABORTED with 2. Once closed, further calls do nothing.
void HistoryRecorder::closeRun(const QString& verdict, const QString& reason, int exitCode) {
    if (!open_)
        return;
    pendingEnd_.verdict = verdict;
    pendingEnd_.reason = reason;
    pendingEnd_.exitCode = exitCode;
    close(pendingEnd_);
}

void HistoryRecorder::close(const RunEnd& end) {
    RunEnd closing = end;
    closing.finished = QDateTime::currentDateTimeUtc();
    writer_->finishRun(run_, closing);
    // run_ is kept, so runId(), failed() and a late reportSaved() still refer to this run.
    open_ = false;
    closed_ = true;
}

std::int64_t HistoryRecorder::runId() const {
    return run_.isEmpty() ? 0 : writer_->runState(run_).localId;
}

bool HistoryRecorder::failed() const {
    return !run_.isEmpty() && writer_->runState(run_).failed;
}

// Asks about the writer as a whole, not just this run.
bool HistoryRecorder::sent() const {
    return hasServer() && writer_->pending() == 0 && writer_->serverProblem().isEmpty();
}

QString HistoryRecorder::serverProblem() const {
    return writer_->serverProblem();
}

bool HistoryRecorder::hasServer() const {
    return writer_->hasServer();
}
