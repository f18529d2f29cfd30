#include "testengine.h"

#include "atomicfile.h"
#include "cp1252.h"
#include "numbertext.h"
#include "sourcegate.h"
#include "stepduration.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString EXTTIME_MESSAGE = QStringLiteral("Konnte Messsystem MEXOR nicht öffnen");
const QString ERROR_MARK = QStringLiteral("Error!");

// The unit after the number of a source's answer ("230.0V" gives "V"); an
// answer in mA is evaluated in A. An instrument's answer, or one read whole
// as its number, names none.
QString answerUnit(const QString& answer, bool external) {
    if (external || answer.size() > 10)
        return QString();
    const QString unit = answer.mid(5, 2).trimmed();
    if (unit == QLatin1String("mA"))
        return QStringLiteral("A");
    for (const QChar c : unit)
        if (!c.isLetter())
            return QString();
    return unit;
}
const QString NO_ANSWER = QStringLiteral("no answer");
// The line was not free within the step (the quiet time after a late or
// missing answer): the query did not go at all.
const QString NOT_ASKED = QStringLiteral("not asked");
const QString STOPPED_HERE = QStringLiteral("Run stopped here");
const QString SAFE_STATE = QStringLiteral("Safe state");

// Puts a value back however the scope ends.
template <class T> class Restore {
public:
    explicit Restore(T& variable) : variable_(variable), saved_(variable) {}
    ~Restore() { variable_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& variable_;
    T saved_;
};

} // namespace

TestEngine::TestEngine(RowTable& steps, RowTable& results, TestView& view, TestLink& link,
                       TestClock& clock)
    : steps_(steps), results_(results), view_(view), link_(link), clock_(clock),
      ownState_(std::make_unique<TestRunState>()), state_(*ownState_) {}

TestEngine::TestEngine(RowTable& steps, RowTable& results, TestView& view, TestLink& link,
                       TestClock& clock, TestRunState& keptState)
    : steps_(steps), results_(results), view_(view), link_(link), clock_(clock), state_(keptState) {
}

void TestEngine::resetRunState() {
    state_.currentStep = 0;
    state_.commandDue = false;
    state_.paused = false;
    state_.repeatingStep = false;
    state_.singleStepping = false;
    state_.resumeStep = 0;
    ended_ = false;
    answerPending_ = false;
    uacWaiting_ = false;
    singleStepFromStart_ = false;
}

bool TestEngine::rowInTable(std::int32_t row) const {
    return row >= 1 && row < steps_.gridRowCount() && row < GOTO_TABLE_SIZE;
}

QString TestEngine::stepCell(std::int32_t col) const {
    return steps_.cells(col, state_.currentStep);
}

// A row outside the table reads as "END": a run past the last row, or a
// jump to a row the table does not have, ends the test.
QString TestEngine::commandCell() const {
    return rowInTable(state_.currentStep) ? stepCell(COL_COMMAND) : QStringLiteral("END");
}

void TestEngine::showStepInfo() {
    view_.showStepInfo(stepCell(COL_COMMENT), stepCell(COL_LOWER), stepCell(COL_UPPER));
}

void TestEngine::takeHeaderFields() {
    const TestHeader header = view_.headerFields();
    state_.reporterName = header.reporter;
    state_.unitName = header.unit;
    state_.unitSerial = header.serial;
    view_.showDate(reportDate);
}

void TestEngine::startResultList() {
    state_.nextResultRow = 1;
    strays_.clear();
    writeResultTitles(results_);
    answerPending_ = false;
    stopReason_.clear();
    stoppedAtStep_ = 0;
    failedResults_ = 0;
    hiddenFailures_.clear();
    unsavedResults_ = false;
    if (observer_)
        observer_->runStarted(reportHeader());
}

// Start and Single Step: go on after Row, abandoning a countdown, with
// every loop at its full count again.
void TestEngine::beginRun(std::int32_t row) {
    state_.currentStep = row;
    state_.commandDue = true;
    state_.countingDown = false;
    state_.paused = false;
    state_.reloadJumpCount.fill(true);
    state_.jumpTarget = 0;
    ended_ = false;
    uacWaiting_ = false;
    singleStepFromStart_ = false;
    stopReason_.clear();
    view_.setTimerEnabled(true);
}

void TestEngine::start() {
    view_.setRepeatStepVisible(false);
    beginRun(view_.startAtStep1() ? 0 : state_.resumeStep);
    takeHeaderFields();
    startResultList();
}

void TestEngine::pause() {
    if (view_.timerEnabled())
        state_.paused = true;
    view_.setTimerEnabled(false);
}

void TestEngine::continueRun() {
    if (state_.paused)
        view_.setTimerEnabled(true);
    state_.paused = false;
}

void TestEngine::singleStep() {
    beginRun(singleStepFromStart_ ? 0 : state_.resumeStep);
    state_.singleStepping = true;
    takeHeaderFields();
    view_.setRepeatStepVisible(true);
    if (state_.currentStep == 0) {
        // The report of this run keeps the number taken above.
        view_.setSerialField(advanceSerialNumber(view_.headerFields().serial));
        startResultList();
    }
}

void TestEngine::repeatStep() {
    state_.repeatingStep = true;
    state_.paused = false;
    // The step runs again from its beginning: a countdown or wait of its
    // last run, or a jump its result asked for, would leave nothing to repeat.
    state_.commandDue = true;
    state_.countingDown = false;
    state_.jumpTarget = 0;
    uacWaiting_ = false;
    ended_ = false;
    view_.setTimerEnabled(true);
}

void TestEngine::selectRow(std::int32_t row) {
    state_.resumeStep = std::clamp(row, 1, std::max(1, steps_.gridRowCount() - 1)) - 1;
    singleStepFromStart_ = false;
}

void TestEngine::rewind() {
    singleStepFromStart_ = true;
}

void TestEngine::tick() {
    try {
        runTick();
    } catch (const std::exception& e) {
        stopRun(QString::fromLocal8Bit(e.what()));
        throw;
    }
}

void TestEngine::stopRun(const QString& reason) {
    if (ended_ || state_.currentStep <= 0)
        return;
    endPendingQuery(NO_ANSWER);
    view_.setTimerEnabled(false);
    state_.commandDue = false;
    state_.countingDown = false;
    state_.paused = false;
    uacWaiting_ = false;
    ended_ = true;
    singleStepFromStart_ = true;
    stopReason_ = reason;
    stoppedAtStep_ = state_.currentStep;
    // Always listed, whatever the step's "Show" cell says; ";" would split
    // the report's cell.
    const QString nr =
        rowInTable(state_.currentStep) ? stepCell(COL_NR) : QString::number(state_.currentStep);
    appendRow({nr, STOPPED_HERE, QString(), QString(reason).remove(QLatin1Char(';')), QString(),
               ERROR_MARK});
    ++failedResults_;
    link_.dropWaitingLines();
    if (safeStateOnStop_)
        addSafeStateRow(safeStateOnStop_(reason));
    if (observer_)
        observer_->runEnded(failedResults_, stopReason_);
}

void TestEngine::addSafeStateRow(const SafeStateOutcome& outcome) {
    if (outcome.text.isEmpty())
        return;
    // The step the run was stopped at, or the one it stands on (a Stop).
    const std::int32_t step = stopReason_.isEmpty() ? state_.currentStep : stoppedAtStep_;
    const QString nr = rowInTable(step) ? steps_.cells(COL_NR, step) : QString::number(step);
    appendRow({nr, SAFE_STATE, QString(), QString(outcome.text).remove(QLatin1Char(';')), QString(),
               outcome.failed ? ERROR_MARK : QString()});
    if (outcome.failed)
        ++failedResults_;
}

void TestEngine::appendRow(const QStringList& row) {
    results_.setGridRowCount(std::max(results_.gridRowCount() + 1, state_.nextResultRow + 1));
    for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
        results_.setCells(col, state_.nextResultRow, row[col]);
    ++state_.nextResultRow;
    results_.setGridRowCount(state_.nextResultRow);
    unsavedResults_ = true;
    if (observer_)
        observer_->resultRowAdded(state_.nextResultRow - 1, row, {});
}

// The step that sent a query ends without its answer: it fails with a row
// that says why, so the next step's answer can never be taken for it.
bool TestEngine::endPendingQuery(const QString& why) {
    if (!answerPending_)
        return false;
    answerPending_ = false;
    Restore<std::int32_t> restoreRow(state_.currentStep);
    state_.currentStep = pendingRow_;
    state_.errorMark = ERROR_MARK;
    view_.setResultFailed(true);
    if (view_.stopAtError()) {
        view_.setTimerEnabled(false);
        state_.paused = true;
    }
    addResultRow(formatResult(textToFloat(stepCell(COL_LOWER))),
                 formatResult(textToFloat(stepCell(COL_UPPER))), why);
    state_.errorMark.clear();
    return true;
}

void TestEngine::answerArrived(const QByteArray& line) {
    if (!answerPending_) {
        link_.diagnostic(QStringLiteral("Answer after its step ended, ignored: ") +
                         fromCp1252(line).trimmed());
        return;
    }
    answerPending_ = false;
    Restore<std::int32_t> restoreRow(state_.currentStep);
    state_.currentStep = pendingRow_;
    evaluateAnswer(line);
}

void TestEngine::runTick() {
    // A GPIB call is under way (this run's step, or another window's): the
    // step waits for the bus.
    if (gpibStepPending_ || link_.busy())
        return;
    state_.internalStep = false;
    stepResultText_.clear();

    if (uacWaiting_) {
        if (uacTimeReached())
            finishTick();
        return;
    }

    // Advance, unless a duration is counting down.
    if (!state_.countingDown) {
        // "Stop at Error" on a query left unanswered holds the run before
        // the next step.
        if (endPendingQuery(NO_ANSWER) && !view_.timerEnabled())
            return;
        if (state_.jumpTarget > 0) {
            state_.currentStep = state_.jumpTarget;
            view_.showStepNumber(stepCell(COL_NR));
            state_.jumpTarget = 0;
        } else if (!state_.repeatingStep) {
            ++state_.currentStep;
        }
        state_.ticksLeft = stepDurationTicks(stepCell(COL_TIME));
    }

    // Loops: a "GOTO" with count c jumps c times, then lets the run pass once.
    if (commandCell() == QLatin1String("GOTO")) {
        const std::int32_t row = state_.currentStep;
        // A count or target beyond 32 bits stops the run rather than
        // reading as 0.
        if (state_.reloadJumpCount[static_cast<std::size_t>(row)])
            state_.jumpsLeft[static_cast<std::size_t>(row)] =
                checkedWholeNumber(stepCell(COL_VALUE3), stepCellName(row, COL_VALUE3));
        if (state_.jumpsLeft[static_cast<std::size_t>(row)] > 0) {
            state_.reloadJumpCount[static_cast<std::size_t>(row)] = false;
            --state_.jumpsLeft[static_cast<std::size_t>(row)];
            state_.currentStep =
                checkedWholeNumber(stepCell(COL_VALUE1), stepCellName(row, COL_VALUE1));
        } else {
            state_.reloadJumpCount[static_cast<std::size_t>(row)] = true;
            state_.currentStep = row + 1;
        }
    }

    const QString cell = commandCell();
    const Keyword* keyword = findKeyword(cell);
    const KeywordKind kind = keyword ? keyword->kind : KeywordKind::Multimeter;
    const bool isKeyword = keyword != nullptr;

    if (isKeyword && kind == KeywordKind::Pause) {
        if (view_.timerEnabled())
            state_.paused = true;
        view_.setTimerEnabled(false);
        view_.showResult(QStringLiteral("PAUSE"));
    }

    if (isKeyword && kind == KeywordKind::End)
        endTest();

    commandLine_ = cell;

    if (isKeyword && kind == KeywordKind::ExtTime) {
        // A repeat of this step ends like any tick, or every following tick
        // would repeat it and show the message again.
        if (state_.repeatingStep)
            endOfTick();
        view_.showError(EXTTIME_MESSAGE);
        return;
    }

    if (isKeyword)
        internalKeyword(*keyword);
    if (!uacWaiting_)
        finishTick();
}

void TestEngine::finishTick() {
    commandLine_ = substituteVariables(commandCell(), state_.userVariables);

    if (state_.commandDue && !state_.internalStep) {
        sendCommand();
        if (state_.ticksLeft > 0) {
            state_.commandDue = false;
            state_.countingDown = true;
        }
    }

    if (state_.ticksLeft > 0) {
        --state_.ticksLeft;
        if (state_.ticksLeft == 0) {
            state_.commandDue = true;
            state_.countingDown = false;
        }
    }

    endOfTick();
    // Last, as a message box may let further ticks run while it is open.
}

bool TestEngine::uacTimeReached() {
    const double elapsed = state_.stopwatch.seconds(clock_) * 1000.0;
    // Waits as long as Value 1 asks (a loaded test holds no more than a
    // day); Stop, Pause and the run's time limit end or hold the wait.
    const bool reached = elapsed > state_.uacTimeMs;
    if (!reached) {
        // The waiting step is marked while the run seems to stand still.
        if (!uacWaiting_)
            view_.showStepNumber(stepCell(COL_NR));
        uacWaiting_ = true;
        const double left =
            std::min(state_.uacTimeMs - elapsed, static_cast<double>(MAX_UAC_TIME_MS));
        view_.wakeAfter(static_cast<std::int32_t>(left) + 1);
        return false;
    }
    uacWaiting_ = false;
    stepResultText_ = formatFixed(elapsed, 4, 3);
    view_.showResult(stepResultText_);
    return true;
}

void TestEngine::endOfTick() {
    if (state_.repeatingStep)
        view_.setTimerEnabled(false);
    state_.repeatingStep = false;
    if (state_.singleStepping)
        view_.setTimerEnabled(false);
    state_.resumeStep = state_.currentStep;
    state_.singleStepping = false;

    state_.measured = 0.0;
    state_.lowerLimit = 0.0;
    state_.upperLimit = 0.0;
    state_.errorMark.clear();
    view_.setResultFailed(false);
}

void TestEngine::endTest() {
    state_.internalStep = true;
    view_.setTimerEnabled(false);
    state_.commandDue = false;
    ended_ = true;
    singleStepFromStart_ = true;
    if (view_.autoSave() && state_.currentStep > 1) {
        // The test has ended either way; a failed save is only reported.
        try {
            const QString folder = autoSaveFolder.isEmpty() ? reportFolder() : autoSaveFolder;
            saveNewReport(autoSaveReportName(folder, state_.unitName, state_.unitSerial));
        } catch (const std::exception& e) {
            view_.showError(QString::fromLocal8Bit(e.what()));
        }
    }
    if (observer_)
        observer_->runEnded(failedResults_, stopReason_);
}

void TestEngine::internalKeyword(const Keyword& keyword) {
    if (keyword.internal)
        state_.internalStep = true;
    const double value1 = textToFloat(stepCell(COL_VALUE1));
    switch (keyword.kind) {
    case KeywordKind::UacTime: {
        // Without "@STARTTIME" there is nothing to wait from.
        if (!state_.stopwatch.started()) {
            errorRow(stepCell(COL_COMMENT), QStringLiteral("UACTIME before any @STARTTIME"));
            break;
        }
        state_.uacTimeMs = value1;
        // Waits without holding the event loop: the tick ends here, and
        // later ticks finish the step once the time has come. The elapsed
        // time is the step's result when its command line is sent.
        uacTimeReached();
        break;
    }
    case KeywordKind::SysTime:
        stepResultText_ = clock_.timeOfDayText();
        addResultRow(QString(), QString(), stepResultText_);
        break;
    case KeywordKind::StartTime:
        if (state_.commandDue)
            state_.stopwatch.start(clock_);
        break;
    case KeywordKind::ReadTime:
        if (state_.commandDue) {
            stepResultText_ = formatFixed(state_.stopwatch.seconds(clock_), 4, 3);
            addResultRow(QString(), QString(), stepResultText_);
        }
        break;
    case KeywordKind::MsgVar:
        askOperator(keyword.var);
        break;
    case KeywordKind::SetVar:
        state_.userVariable(keyword.var) = value1;
        break;
    case KeywordKind::AddVar:
        state_.userVariable(keyword.var) += value1;
        break;
    case KeywordKind::SubVar:
        state_.userVariable(keyword.var) = std::max(state_.userVariable(keyword.var) - value1, 0.0);
        break;
    default:
        break;
    }
}

void TestEngine::askOperator(std::int32_t var) {
    // No tick runs while the prompt is open.
    if (view_.timerEnabled())
        state_.paused = true;
    view_.setTimerEnabled(false);
    view_.showResult(QStringLiteral("PAUSE"));
    const QString answer = view_.askValue(stepCell(COL_VALUE1), stepCell(COL_COMMENT));
    state_.userVariable(var) = textToFloat(answer);
    if (state_.paused)
        view_.setTimerEnabled(true);
    state_.paused = false;
}

void TestEngine::sendCommand() {
    view_.showResult(QString());
    const QString cell = commandCell();
    // A line the gate to the source refuses stops the run there, before a
    // byte of it is sent.
    try {
        sendStep(cell);
    } catch (const GateRefusal& refusal) {
        stopRun(refusal.message());
    }
}

void TestEngine::sendStep(const QString& cell) {
    // "@GPIB" steps go to their GPIB device, and "@COM" steps and the meter
    // keywords to the meter's serial port, whatever the source's link; the
    // others by that link.
    bool asLine = !link_.sourceReadsBack();
    if (isGpibCell(cell))
        asLine = false;
    const Keyword* keyword = findKeyword(cell);
    if (isComCell(cell) || (keyword && keyword->kind == KeywordKind::Multimeter))
        asLine = true;
    if (asLine)
        sendSerial(cell);
    else
        sendGpib(cell);
}

void TestEngine::sendSerial(const QString& cell) {
    bool toInstrument = false;
    std::int32_t port = 0;
    if (isComCell(cell)) {
        toInstrument = true;
        port = instrumentNumber(cell);
        commandLine_ = instrumentCommand(cell);
    }
    const Keyword* keyword = findKeyword(cell);
    const bool meter = keyword && keyword->kind == KeywordKind::Multimeter;
    const bool query = isQuery(commandLine_);
    // The meter answers a meter keyword, in its own format, as it answers an
    // instrument line.
    const bool external = toInstrument || (meter && query);
    state_.externalAnswer = external;
    const std::int32_t number = ++queryNumber_;
    const auto done = [this, number, external](const LinkAnswer& answer) {
        askedAnswer(number, external, answer);
    };
    if (meter) {
        link_.openInstrumentPort();
        if (query)
            link_.ask(true, keyword->instrumentLine, &answerContext_, done, stepTimeoutMs());
        else
            link_.sendToInstrument(keyword->instrumentLine);
    }
    showStepInfo();
    const QByteArray line = toCp1252(commandLine_) + '\n';
    if (toInstrument) {
        if (link_.instrumentPortNumber() == port && link_.instrumentPortOpen()) {
            if (query)
                link_.ask(true, line, &answerContext_, done, stepTimeoutMs());
            else
                link_.sendToInstrument(line);
        }
    } else if (query && !meter) {
        link_.ask(false, line, &answerContext_, done, stepTimeoutMs());
    } else {
        link_.sendToSource(line);
    }
    view_.showStepNumber(stepCell(COL_NR));
    if (query) {
        answerPending_ = true;
        pendingRow_ = state_.currentStep;
    } else {
        addResultRow(QString(), QString(), stepResultText_);
    }
}

int TestEngine::stepTimeoutMs() const {
    // The query's step ends after its time, at least one tick: an answer
    // after that belongs to no step. Counted to the tick that ends it, not
    // from now: a tick that came a little late keeps the clock's period, so
    // time counted from now would outlast the step, and the run would end
    // the step before the link's own word on its query.
    const std::int32_t ticks = std::max<std::int32_t>(1, stepDurationTicks(stepCell(COL_TIME)));
    const std::int32_t toNextTick = view_.msToNextTick();
    if (toNextTick < 0)
        return ticks * TEST_TICK_MS;
    return std::max<std::int32_t>(1, toNextTick + (ticks - 1) * TEST_TICK_MS);
}

void TestEngine::askedAnswer(std::int32_t query, bool external, const LinkAnswer& answer) {
    if (!answerPending_ || query != queryNumber_) {
        // Its step has ended: the answer counts for no step.
        if (answer.answered())
            strayArrived(answer.line);
        return;
    }
    if (answer.outcome == LinkAnswer::Outcome::NotSent)
        endPendingQuery(NOT_ASKED);
    else
        takeStepAnswer(answer.answered(), answer.line, external);
}

void TestEngine::takeStepAnswer(bool answered, const QByteArray& line, bool external) {
    if (!answered) {
        endPendingQuery(NO_ANSWER);
        return;
    }
    state_.externalAnswer = external;
    answerArrived(line);
    state_.externalAnswer = false;
}

void TestEngine::strayArrived(const QByteArray& line) {
    const QString text = fromCp1252(line).trimmed();
    const QString when = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    link_.diagnostic(QStringLiteral("Stray line at %1, not used: %2").arg(when, text));
    if (ended_ || state_.currentStep <= 0)
        return;
    strays_.append(when + QStringLiteral(" '") + text + QLatin1Char('\''));
    errorRow(QStringLiteral("stray line at ") + when,
             QStringLiteral("late answer discarded: '%1'").arg(text));
}

void TestEngine::errorRow(const QString& comment, const QString& result) {
    const QString nr =
        rowInTable(state_.currentStep) ? stepCell(COL_NR) : QString::number(state_.currentStep);
    // ";" would split the report's cell.
    const QStringList row{nr,        QString(comment).remove(QLatin1Char(';')),
                          QString(), QString(result).remove(QLatin1Char(';')),
                          QString(), ERROR_MARK};
    results_.setGridRowCount(std::max(results_.gridRowCount() + 1, state_.nextResultRow + 1));
    for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
        results_.setCells(col, state_.nextResultRow, row[col]);
    ++state_.nextResultRow;
    results_.setGridRowCount(state_.nextResultRow);
    ++failedResults_;
    unsavedResults_ = true;
}

void TestEngine::sendGpib(const QString& cell) {
    state_.externalAnswer = false;
    GpibStepCall call;
    call.external = isGpibCell(cell);
    if (call.external) {
        call.address = instrumentNumber(cell);
        commandLine_ = instrumentCommand(cell);
    }
    call.line = toCp1252(commandLine_) + '\n';
    call.readAnswer = isQuery(commandLine_);
    view_.showStepNumber(stepCell(COL_NR));
    showStepInfo();
    if (call.readAnswer) {
        // Evaluated when the calls come back, as a serial answer is.
        answerPending_ = true;
        pendingRow_ = state_.currentStep;
    } else {
        addResultRow(QString(), QString(), stepResultText_);
    }
    gpibStepPending_ = true;
    try {
        link_.gpibStep(call,
                       [this, external = call.external, query = call.readAnswer](
                           const QByteArray& answer) { gpibStepDone(answer, external, query); });
    } catch (...) {
        gpibStepPending_ = false;
        throw;
    }
}

void TestEngine::gpibStepDone(const QByteArray& answer, bool external, bool query) {
    gpibStepPending_ = false;
    if (!query)
        return;
    // A read that failed or timed out brings nothing.
    takeStepAnswer(!answer.isEmpty(), answer, external);
}

void TestEngine::evaluateAnswer(const QByteArray& line) {
    const QString answer = fromCp1252(line);
    bool readable = false;
    // A line that holds more than one answer, or anything after the unit,
    // is no reading of the source: never a number, never 0. A reading longer
    // than 10 characters is read by its number: read whole, line end and
    // all, it came to 0, and a glued "1.150A230.0V" passed as 0 A.
    const bool oneReading = state_.externalAnswer || isOneReading(answer.trimmed());
    if (!state_.externalAnswer) {
        readable = oneReading;
        state_.resultText = answer.left(5);
        const QString unit = answer.mid(5, 2);
        state_.measured = textToFloat(state_.resultText);
        if (answer.size() > 10)
            state_.measured = readable ? textToFloat(leadingNumberText(answer.trimmed())) : 0;
        if (unit == QLatin1String("mA"))
            state_.measured /= 1000.0;
    } else {
        const qsizetype lineEnd = (answer.contains(QLatin1Char('\n')) ? 1 : 0) +
                                  (answer.contains(QLatin1Char('\r')) ? 1 : 0);
        state_.resultText = answer.left(std::max<qsizetype>(answer.size() - lineEnd, 0));
        readable = readFloat(state_.resultText, state_.measured);
        if (!readable)
            state_.measured = 0;
    }

    state_.lowerLimit = textToFloat(stepCell(COL_LOWER));
    state_.upperLimit = textToFloat(stepCell(COL_UPPER));

    view_.setResultFailed(false);
    state_.errorMark.clear();

    const auto failed = [this](std::int32_t targetCol) {
        view_.setResultFailed(true);
        state_.errorMark = ERROR_MARK;
        if (view_.stopAtError()) {
            view_.setTimerEnabled(false);
            view_.showResult(QStringLiteral("PAUSE"));
            state_.paused = true;
        } else {
            const QString target = stepCell(targetCol);
            state_.jumpTarget = target == QLatin1String("NEXT") ? 0 : textToInt(target);
        }
    };
    // An answer that is no number is no measurement: it never passes.
    if (!readable)
        failed(COL_VALUE1);
    else if (state_.measured < state_.lowerLimit)
        failed(COL_VALUE1);
    if (readable && state_.measured > state_.upperLimit)
        failed(COL_VALUE3);

    view_.showResult(state_.resultText);
    view_.repaintNow();

    QString result =
        stepCell(COL_SHOW) == QLatin1String("2") ? answer : formatResult(state_.measured);
    if (!readable)
        result = (oneReading || !startsWithFloat(answer.trimmed())
                      ? QStringLiteral("not a number: '%1'")
                      : QStringLiteral("not one answer: '%1'"))
                     .arg(answer.trimmed());
    ResultNumbers numbers{state_.lowerLimit, std::nullopt, state_.upperLimit, QString()};
    if (readable) {
        numbers.result = state_.measured;
        numbers.unit = answerUnit(answer, state_.externalAnswer);
    }
    addResultRow(formatResult(state_.lowerLimit), formatResult(state_.upperLimit), result, numbers);
    state_.externalAnswer = false;
}

void TestEngine::addResultRow(const QString& lowerLimit, const QString& upperLimit,
                              const QString& result, const ResultNumbers& numbers) {
    if (stepCell(COL_SHOW) != QLatin1String("0")) {
        // Grow at least to the row written, so no result is lost when the
        // table holds fewer rows (an opened report) than the run has made.
        results_.setGridRowCount(std::max(results_.gridRowCount() + 1, state_.nextResultRow + 1));
        const QStringList row{stepCell(COL_NR), stepCell(COL_COMMENT), lowerLimit, result,
                              upperLimit,       state_.errorMark};
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            results_.setCells(col, state_.nextResultRow, row[col]);
        ++state_.nextResultRow;
        results_.setGridRowCount(state_.nextResultRow);
        unsavedResults_ = true;
        if (observer_)
            observer_->resultRowAdded(state_.nextResultRow - 1, row, numbers);
    }
    if (state_.errorMark == ERROR_MARK) {
        ++failedResults_;
        if (stepCell(COL_SHOW) == QLatin1String("0"))
            hiddenFailures_.append(stepCell(COL_NR).trimmed() + QLatin1Char(' ') +
                                   stepCell(COL_COMMENT));
    }
    view_.showResult(result);
}

ReportHeader TestEngine::reportHeader() const {
    return ReportHeader{state_.reporterName, state_.unitName, state_.unitSerial, reportDate,
                        observer_ ? observer_->chainHead() : QString()};
}

void TestEngine::saveReport(const QString& fileName) {
    const QByteArray bytes = reportFileBytes(reportHeader(), results_);
    writeFileAtomically(fileName, bytes);
    reportWritten(fileName, bytes);
}

QString TestEngine::saveNewReport(const QString& fileName) {
    const QByteArray bytes = reportFileBytes(reportHeader(), results_);
    const QString written = writeNewFileAtomically(fileName, bytes);
    reportWritten(written, bytes);
    return written;
}

void TestEngine::reportWritten(const QString& fileName, const QByteArray& bytes) {
    unsavedResults_ = false;
    if (observer_)
        observer_->reportSaved(fileName, bytes);
}
