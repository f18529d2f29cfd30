/*
 * Turns the events of a test engine's run into records in a RunHistory, one run at a time.
 * runStarted begins a record, rows are appended under its run number, and close writes the
 * outcome, either when the engine ends the run or later through closeRun. The history is reached
 * through write, which catches its exceptions so they do not travel back into the engine. Rows and
 * ends are ignored unless a run is open.
 */
#include "historyrecorder.h"

#include "runhistory.h"
#include "station.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

const QString ABORTED = QStringLiteral("ABORTED");

QString fileSha256(const QString& fileName) {
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    return sha256Hex(file.readAll());
}

} // namespace

// A stop reason outranks the count: 3 failed results give FAILED and 1, but with a reason ABORTED
// and 2.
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

HistoryRecorder::HistoryRecorder(QString fileName) : fileName_(std::move(fileName)) {}

HistoryRecorder::~HistoryRecorder() {
    if (open_) {
        RunEnd end;
        end.verdict = ABORTED;
        end.reason = QStringLiteral("the run was left before it ended");
        end.exitCode = 2;
        close(end);
    }
}

// Runs Action on the history; a failure ends this run's recording and is
// reported once.
template <class F> void HistoryRecorder::write(F action) {
    if (failed_)
        return;
    try {
        // Opened on first use, so a history that cannot be opened is reported through onFailure
        // instead of thrown from the constructor.
        if (!history_)
            history_ = std::make_unique<RunHistory>(fileName_);
        action(*history_);
    } catch (const std::exception& e) {
        failed_ = true;
        // Later rows and the destructor then find no open run to write to.
        open_ = false;
        // Opened afresh at the next run: the disk may have room again.
        history_.reset();
        if (onFailure)
            onFailure(QString::fromLocal8Bit(e.what()));
    }
}

void HistoryRecorder::runStarted(const ReportHeader& header) {
    if (open_) {
        RunEnd end;
        end.verdict = ABORTED;
        end.reason = QStringLiteral("a new run was started before it ended");
        end.exitCode = 2;
        close(end);
    }
    // Reset only after the close above, which still needs the old run number.
    failed_ = false;
    run_ = 0;
    closed_ = false;
    RunStart start;
    start.started = QDateTime::currentDateTimeUtc();
    start.station = station.isEmpty() ? stationName(StationSettings()) : station;
    start.reporter = header.reporter;
    start.unit = header.unit;
    start.serial = header.serial;
    start.testFile = testFile.isEmpty() ? QString() : QFileInfo(testFile).absoluteFilePath();
    start.testFileSha256 = fileSha256(testFile);
    start.programVersion = QCoreApplication::applicationVersion();
    start.identification = identification;
    // Otherwise a run without a saved report would be closed with the previous run's report path
    // and hash.
    pendingEnd_ = RunEnd();
    write([&](RunHistory& history) {
        run_ = history.beginRun(start);
        open_ = true;
    });
}

void HistoryRecorder::resultRowAdded(std::int32_t index, const QStringList& cells) {
    if (!open_)
        return;
    // value() gives an empty string past the end, so a short row is padded.
    const HistoryRow row{cells.value(0), cells.value(1), cells.value(2),
                         cells.value(3), cells.value(4), cells.value(5)};
    write([&](RunHistory& history) { history.appendRow(run_, index, row); });
}

void HistoryRecorder::runEnded(std::int32_t failedResults, const QString& stopReason) {
    if (!open_)
        return;
    const RunEnd outcome = runOutcome(failedResults, stopReason);
    // Copied field by field to keep a report path and hash that reportSaved may have stored
    // already.
    pendingEnd_.verdict = outcome.verdict;
    pendingEnd_.reason = outcome.reason;
    pendingEnd_.exitCode = outcome.exitCode;
    if (closeAtEnd)
        close(pendingEnd_);
}

void HistoryRecorder::reportSaved(const QString& fileName, const QByteArray& bytes) {
    if (run_ == 0 || (!open_ && !closed_))
        return;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (open_) {
        pendingEnd_.reportPath = path;
        pendingEnd_.reportSha256 = sha256Hex(bytes);
        return;
    }
    // Saved after the run was closed: a record of its own in the chain.
    failed_ = false;
    write([&](RunHistory& history) {
        history.addReport(run_, path, sha256Hex(bytes), QDateTime::currentDateTimeUtc());
    });
}

// Replaces the outcome runEnded stored but keeps the report, which must be saved before this call
// to go into the closing record.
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
    write([&](RunHistory& history) {
        history.finishRun(run_, closing);
        closed_ = true;
    });
    // Cleared even when the write failed, so the destructor does not close the run again.
    open_ = false;
}
