#include "testengine.h"

#include "appglobals.h"
#include "channel.h"
#include "cp1252.h"
#include "numbertext.h"
#include "stepduration.h"
#include "testglobals.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString EXTTIME_MESSAGE = QStringLiteral("Konnte Messsystem MEXOR nicht öffnen");
const QString ERROR_MARK = QStringLiteral("Error!");
const QString NO_ANSWER = QStringLiteral("no answer");
const QString STOPPED_HERE = QStringLiteral("Run stopped here");
// The longest wait of a "UACTIME" step without a duration of its own.
constexpr std::int32_t UAC_WAIT_CAP_MS = 60000;

// Puts a global back however the scope ends.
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
    : steps_(steps), results_(results), view_(view), link_(link), clock_(clock) {}

void TestEngine::resetRunState() {
    N_COMMAND = 0;
    DO_COMMAND = false;
    DO_PAUSE = false;
    DO_REPEAT_STEP = false;
    DO_SINGLE_STEP = false;
    N_SINGLE_COMMAND = 0;
    ended_ = false;
    answerPending_ = false;
    uacWaiting_ = false;
    singleStepFromStart_ = false;
}

bool TestEngine::rowInTable(std::int32_t row) const {
    return row >= 1 && row < steps_.gridRowCount() && row < GOTO_TABLE_SIZE;
}

QString TestEngine::stepCell(std::int32_t col) const {
    return steps_.cells(col, N_COMMAND);
}

// A row outside the table reads as "END": a run past the last row, or a
// jump to a row the table does not have, ends the test.
QString TestEngine::commandCell() const {
    return rowInTable(N_COMMAND) ? stepCell(COL_COMMAND) : QStringLiteral("END");
}

void TestEngine::showStepInfo() {
    view_.showStepInfo(stepCell(COL_COMMENT), stepCell(COL_LOWER), stepCell(COL_UPPER));
}

void TestEngine::takeHeaderFields() {
    const TestHeader header = view_.headerFields();
    REPORTER_NAME = header.reporter;
    UNIT_NAME = header.unit;
    UNIT_SERIAL = header.serial;
    view_.showDate(DATE_STR);
}

void TestEngine::startResultList() {
    N_RESULT = 1;
    writeResultTitles(results_);
    answerPending_ = false;
    stopReason_.clear();
    stoppedAtStep_ = 0;
    failedResults_ = 0;
    hiddenFailures_.clear();
    unsavedResults_ = false;
}

// Start and Single Step: go on after Row, abandoning a countdown, with
// every loop at its full count again.
void TestEngine::beginRun(std::int32_t row) {
    N_COMMAND = row;
    DO_COMMAND = true;
    DO_COMMAND_DELAY = false;
    DO_PAUSE = false;
    DO_GOTO.fill(true);
    LOWER_LIMIT_GOTO = 0;
    ended_ = false;
    uacWaiting_ = false;
    singleStepFromStart_ = false;
    stopReason_.clear();
    view_.setTimerEnabled(true);
}

void TestEngine::start() {
    view_.setRepeatStepVisible(false);
    beginRun(view_.startAtStep1() ? 0 : N_SINGLE_COMMAND);
    takeHeaderFields();
    startResultList();
}

void TestEngine::pause() {
    if (view_.timerEnabled())
        DO_PAUSE = true;
    view_.setTimerEnabled(false);
}

void TestEngine::continueRun() {
    if (DO_PAUSE)
        view_.setTimerEnabled(true);
    DO_PAUSE = false;
}

void TestEngine::singleStep() {
    beginRun(singleStepFromStart_ ? 0 : N_SINGLE_COMMAND);
    DO_SINGLE_STEP = true;
    takeHeaderFields();
    view_.setRepeatStepVisible(true);
    if (N_COMMAND == 0) {
        // The report of this run keeps the number taken above.
        view_.setSerialField(advanceSerialNumber(view_.headerFields().serial));
        startResultList();
    }
}

void TestEngine::repeatStep() {
    DO_REPEAT_STEP = true;
    DO_PAUSE = false;
    // The step runs again from its beginning: a countdown or wait of its
    // last run, or a jump its result asked for, would leave nothing to repeat.
    DO_COMMAND = true;
    DO_COMMAND_DELAY = false;
    LOWER_LIMIT_GOTO = 0;
    uacWaiting_ = false;
    ended_ = false;
    view_.setTimerEnabled(true);
}

void TestEngine::selectRow(std::int32_t row) {
    N_SINGLE_COMMAND = std::clamp(row, 1, std::max(1, steps_.gridRowCount() - 1)) - 1;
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
    if (ended_ || N_COMMAND <= 0)
        return;
    endPendingQuery();
    view_.setTimerEnabled(false);
    DO_COMMAND = false;
    DO_COMMAND_DELAY = false;
    DO_PAUSE = false;
    uacWaiting_ = false;
    ended_ = true;
    singleStepFromStart_ = true;
    stopReason_ = reason;
    stoppedAtStep_ = N_COMMAND;
    // Always listed, whatever the step's "Show" cell says; ";" would split
    // the report's cell.
    const QString nr = rowInTable(N_COMMAND) ? stepCell(COL_NR) : QString::number(N_COMMAND);
    const QStringList row{nr,        STOPPED_HERE,
                          QString(), QString(reason).remove(QLatin1Char(';')),
                          QString(), ERROR_MARK};
    results_.setGridRowCount(std::max(results_.gridRowCount() + 1, N_RESULT + 1));
    for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
        results_.setCells(col, N_RESULT, row[col]);
    ++N_RESULT;
    results_.setGridRowCount(N_RESULT);
    ++failedResults_;
    unsavedResults_ = true;
}

// The step that sent a query ends without its answer: it fails with a "no
// answer" row, so the next step's answer can never be taken for it.
bool TestEngine::endPendingQuery() {
    if (!answerPending_)
        return false;
    answerPending_ = false;
    Restore<std::int32_t> restoreRow(N_COMMAND);
    N_COMMAND = pendingRow_;
    ERROR_STR = ERROR_MARK;
    view_.setResultFailed(true);
    if (view_.stopAtError()) {
        view_.setTimerEnabled(false);
        DO_PAUSE = true;
    }
    RESULT_LINE(formatResult(textToFloat(stepCell(COL_LOWER))),
                formatResult(textToFloat(stepCell(COL_UPPER))), NO_ANSWER);
    ERROR_STR.clear();
    return true;
}

void TestEngine::answerArrived() {
    if (!answerPending_) {
        diagnosticLine(QStringLiteral("Answer after its step ended, ignored: ") +
                       fromCp1252(RECEIVE_STR).trimmed());
        return;
    }
    answerPending_ = false;
    Restore<std::int32_t> restoreRow(N_COMMAND);
    N_COMMAND = pendingRow_;
    RESULT_ACTION();
}

void TestEngine::runTick() {
    // A GPIB call is under way (this run's step, or another window's): the
    // step waits for the bus.
    if (gpibStepPending_ || GPIBCALLINPROGRESS)
        return;
    INTERN_COMMAND = false;
    NO_RESULT_STR.clear();

    if (uacWaiting_) {
        if (uacTimeReached())
            finishTick();
        return;
    }

    // Advance, unless a duration is counting down.
    if (!DO_COMMAND_DELAY) {
        // "Stop at Error" on a query left unanswered holds the run before
        // the next step.
        if (endPendingQuery() && !view_.timerEnabled())
            return;
        if (LOWER_LIMIT_GOTO > 0) {
            N_COMMAND = LOWER_LIMIT_GOTO;
            view_.showStepNumber(stepCell(COL_NR));
            LOWER_LIMIT_GOTO = 0;
        } else if (!DO_REPEAT_STEP) {
            ++N_COMMAND;
        }
        COMMAND_DELAY = stepDurationTicks(stepCell(COL_TIME));
        uacCapAtMs_ = -1.0;
    }

    // Loops: a "GOTO" with count c jumps c times, then lets the run pass once.
    if (commandCell() == QLatin1String("GOTO")) {
        const std::int32_t row = N_COMMAND;
        // A count or target beyond 32 bits stops the run rather than
        // reading as 0.
        if (DO_GOTO[static_cast<std::size_t>(row)])
            GOTO_CNT[static_cast<std::size_t>(row)] =
                checkedWholeNumber(stepCell(COL_VALUE3), stepCellName(row, COL_VALUE3));
        if (GOTO_CNT[static_cast<std::size_t>(row)] > 0) {
            DO_GOTO[static_cast<std::size_t>(row)] = false;
            --GOTO_CNT[static_cast<std::size_t>(row)];
            N_COMMAND = checkedWholeNumber(stepCell(COL_VALUE1), stepCellName(row, COL_VALUE1));
        } else {
            DO_GOTO[static_cast<std::size_t>(row)] = true;
            N_COMMAND = row + 1;
        }
    }

    const QString cell = commandCell();
    const Keyword* keyword = findKeyword(cell);
    const KeywordKind kind = keyword ? keyword->kind : KeywordKind::Multimeter;
    const bool isKeyword = keyword != nullptr;

    if (isKeyword && kind == KeywordKind::Pause) {
        if (view_.timerEnabled())
            DO_PAUSE = true;
        view_.setTimerEnabled(false);
        view_.showResult(QStringLiteral("PAUSE"));
    }

    if (isKeyword && kind == KeywordKind::End)
        endTest();

    CMD_OUT = cell;

    if (isKeyword && kind == KeywordKind::ExtTime) {
        // A repeat of this step ends like any tick, or every following tick
        // would repeat it and show the message again.
        if (DO_REPEAT_STEP)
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
    CMD_OUT = substituteVariables(commandCell());

    if (DO_COMMAND && !INTERN_COMMAND) {
        sendCommand();
        if (COMMAND_DELAY > 0) {
            DO_COMMAND = false;
            DO_COMMAND_DELAY = true;
        }
    }

    if (COMMAND_DELAY > 0) {
        --COMMAND_DELAY;
        if (COMMAND_DELAY == 0) {
            DO_COMMAND = true;
            DO_COMMAND_DELAY = false;
        }
    }

    endOfTick();
    // Last, as a message box may let further ticks run while it is open.
    if (!uacCapMessage_.isEmpty())
        view_.showError(std::exchange(uacCapMessage_, QString()));
}

bool TestEngine::uacTimeReached() {
    const double elapsed = stopwatchSeconds(clock_) * 1000.0;
    // The wait lasts no longer than the step itself, or a minute.
    const std::int32_t stepMs = stepDurationTicks(stepCell(COL_TIME)) * TEST_TICK_MS;
    const std::int32_t capMs = stepMs > 0 ? stepMs : UAC_WAIT_CAP_MS;
    if (uacCapAtMs_ < 0.0)
        uacCapAtMs_ = elapsed + capMs;
    const bool reached = elapsed > UAC_TIME;
    if (!reached && elapsed < uacCapAtMs_) {
        // The waiting step is marked while the run seems to stand still.
        if (!uacWaiting_)
            view_.showStepNumber(stepCell(COL_NR));
        uacWaiting_ = true;
        // Written so that a time that is no number waits for the cap.
        const double until = UAC_TIME < uacCapAtMs_ ? UAC_TIME : uacCapAtMs_;
        view_.wakeAfter(static_cast<std::int32_t>(until - elapsed) + 1);
        return false;
    }
    // Told once a visit: the ticks of the step's countdown pass here again.
    if (uacWaiting_ && !reached)
        uacCapMessage_ = QStringLiteral("UACTIME at step %1 stopped waiting after its longest "
                                        "wait of %2 ms: %3 of %4 ms had passed")
                             .arg(stepCell(COL_NR).trimmed())
                             .arg(capMs)
                             .arg(formatFixed(elapsed, 1, 3), stepCell(COL_VALUE1).trimmed());
    uacWaiting_ = false;
    NO_RESULT_STR = formatFixed(elapsed, 4, 3);
    view_.showResult(NO_RESULT_STR);
    return true;
}

void TestEngine::endOfTick() {
    if (DO_REPEAT_STEP)
        view_.setTimerEnabled(false);
    DO_REPEAT_STEP = false;
    if (DO_SINGLE_STEP)
        view_.setTimerEnabled(false);
    N_SINGLE_COMMAND = N_COMMAND;
    DO_SINGLE_STEP = false;

    TEST_RESULT = 0.0;
    LOWER_LIMIT = 0.0;
    UPPER_LIMIT = 0.0;
    ERROR_STR.clear();
    view_.setResultFailed(false);
}

void TestEngine::endTest() {
    INTERN_COMMAND = true;
    view_.setTimerEnabled(false);
    DO_COMMAND = false;
    ended_ = true;
    singleStepFromStart_ = true;
    if (view_.autoSave() && N_COMMAND > 1) {
        // The test has ended either way; a failed save is only reported.
        try {
            const QString folder =
                autoSaveFolder.isEmpty() ? reportFolder(FILE_PATH) : autoSaveFolder;
            SAVE_REPORT(autoSaveReportName(folder, UNIT_NAME, UNIT_SERIAL));
        } catch (const std::exception& e) {
            view_.showError(QString::fromLocal8Bit(e.what()));
        }
    }
}

void TestEngine::internalKeyword(const Keyword& keyword) {
    if (keyword.internal)
        INTERN_COMMAND = true;
    const double value1 = textToFloat(stepCell(COL_VALUE1));
    switch (keyword.kind) {
    case KeywordKind::UacTime: {
        UAC_TIME = value1;
        ensureStopwatchStarted(clock_);
        // Waits without holding the event loop: the tick ends here, and
        // later ticks finish the step once the time has come. The elapsed
        // time is the step's result when its command line is sent.
        uacTimeReached();
        break;
    }
    case KeywordKind::SysTime:
        NO_RESULT_STR = clock_.timeOfDayText();
        RESULT_LINE(QString(), QString(), NO_RESULT_STR);
        break;
    case KeywordKind::StartTime:
        if (DO_COMMAND) {
            C1 = std::max<std::int64_t>(clock_.frequency(), 1);
            N1 = clock_.counter();
        }
        break;
    case KeywordKind::ReadTime:
        if (DO_COMMAND) {
            NO_RESULT_STR = formatFixed(stopwatchSeconds(clock_), 4, 3);
            RESULT_LINE(QString(), QString(), NO_RESULT_STR);
        }
        break;
    case KeywordKind::MsgVar:
        askOperator(keyword.var);
        break;
    case KeywordKind::SetVar:
        userVar(keyword.var) = value1;
        break;
    case KeywordKind::AddVar:
        userVar(keyword.var) += value1;
        break;
    case KeywordKind::SubVar:
        userVar(keyword.var) = std::max(userVar(keyword.var) - value1, 0.0);
        break;
    default:
        break;
    }
}

void TestEngine::askOperator(std::int32_t var) {
    // No tick runs while the prompt is open.
    if (view_.timerEnabled())
        DO_PAUSE = true;
    view_.setTimerEnabled(false);
    view_.showResult(QStringLiteral("PAUSE"));
    const QString answer = view_.askValue(stepCell(COL_VALUE1), stepCell(COL_COMMENT));
    userVar(var) = textToFloat(answer);
    if (DO_PAUSE)
        view_.setTimerEnabled(true);
    DO_PAUSE = false;
}

void TestEngine::sendCommand() {
    view_.showResult(QString());
    const QString cell = commandCell();
    Restore<bool> restoreSerial(SERIAL);
    if (isGpibCell(cell))
        SERIAL = false;
    if (isComCell(cell))
        SERIAL = true;
    if (SERIAL)
        sendSerial(cell);
    else
        sendGpib(cell);
}

void TestEngine::sendSerial(const QString& cell) {
    EXT_DEVICE = false;
    std::int32_t port = 0;
    if (isComCell(cell)) {
        EXT_DEVICE = true;
        port = instrumentNumber(cell);
        CMD_OUT = instrumentCommand(cell);
    }
    const Keyword* keyword = findKeyword(cell);
    if (keyword && keyword->kind == KeywordKind::Multimeter) {
        link_.openInstrumentPort();
        link_.sendToInstrument(keyword->instrumentLine);
    }
    showStepInfo();
    const QByteArray line = toCp1252(CMD_OUT) + '\n';
    if (EXT_DEVICE) {
        if (link_.instrumentPortNumber() == port && link_.instrumentPortOpen())
            link_.sendToInstrument(line);
    } else {
        link_.sendToSource(line);
    }
    view_.showStepNumber(stepCell(COL_NR));
    if (isQuery(CMD_OUT)) {
        answerPending_ = true;
        pendingRow_ = N_COMMAND;
    } else {
        RESULT_LINE(QString(), QString(), NO_RESULT_STR);
    }
}

void TestEngine::sendGpib(const QString& cell) {
    EXT_DEVICE = false;
    GpibStepCall call;
    call.external = isGpibCell(cell);
    call.homeAddress = GPIB_ADDR;
    call.homeIoType = IO_TYPE;
    call.homeName = DEVICENAME;
    if (call.external) {
        call.address = instrumentNumber(cell);
        CMD_OUT = instrumentCommand(cell);
    }
    call.line = toCp1252(CMD_OUT) + '\n';
    call.readAnswer = isQuery(CMD_OUT);
    view_.showStepNumber(stepCell(COL_NR));
    showStepInfo();
    if (call.readAnswer) {
        // Evaluated when the calls come back, as a serial answer is.
        answerPending_ = true;
        pendingRow_ = N_COMMAND;
    } else {
        RESULT_LINE(QString(), QString(), NO_RESULT_STR);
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
    RECEIVE_STR = answer;
    // A read that failed or timed out brings nothing.
    if (answer.isEmpty()) {
        endPendingQuery();
        return;
    }
    EXT_DEVICE = external;
    answerArrived();
    EXT_DEVICE = false;
}

void TestEngine::RESULT_ACTION() {
    const QString answer = fromCp1252(RECEIVE_STR);
    if (!EXT_DEVICE) {
        RESULT_STR = answer.left(5);
        const QString unit = answer.mid(5, 2);
        TEST_RESULT = textToFloat(RESULT_STR);
        if (answer.size() > 10)
            TEST_RESULT = textToFloat(answer);
        if (unit == QLatin1String("mA"))
            TEST_RESULT /= 1000.0;
    } else {
        const qsizetype lineEnd = (answer.contains(QLatin1Char('\n')) ? 1 : 0) +
                                  (answer.contains(QLatin1Char('\r')) ? 1 : 0);
        RESULT_STR = answer.left(std::max<qsizetype>(answer.size() - lineEnd, 0));
        TEST_RESULT = textToFloat(RESULT_STR);
    }

    LOWER_LIMIT = textToFloat(stepCell(COL_LOWER));
    UPPER_LIMIT = textToFloat(stepCell(COL_UPPER));

    view_.setResultFailed(false);
    ERROR_STR.clear();

    const auto failed = [this](std::int32_t targetCol) {
        view_.setResultFailed(true);
        ERROR_STR = ERROR_MARK;
        if (view_.stopAtError()) {
            view_.setTimerEnabled(false);
            view_.showResult(QStringLiteral("PAUSE"));
            DO_PAUSE = true;
        } else {
            const QString target = stepCell(targetCol);
            LOWER_LIMIT_GOTO = target == QLatin1String("NEXT") ? 0 : textToInt(target);
        }
    };
    if (TEST_RESULT < LOWER_LIMIT)
        failed(COL_VALUE1);
    if (TEST_RESULT > UPPER_LIMIT)
        failed(COL_VALUE3);

    view_.showResult(RESULT_STR);
    view_.repaintNow();

    const QString result =
        stepCell(COL_SHOW) == QLatin1String("2") ? answer : formatResult(TEST_RESULT);
    RESULT_LINE(formatResult(LOWER_LIMIT), formatResult(UPPER_LIMIT), result);
    EXT_DEVICE = false;
}

void TestEngine::RESULT_LINE(const QString& LOW_LIM, const QString& UPP_LIM,
                             const QString& TEST_RLT) {
    if (stepCell(COL_SHOW) != QLatin1String("0")) {
        // Grow at least to the row written, so no result is lost when the
        // table holds fewer rows (an opened report) than the run has made.
        results_.setGridRowCount(std::max(results_.gridRowCount() + 1, N_RESULT + 1));
        const QStringList row{stepCell(COL_NR), stepCell(COL_COMMENT), LOW_LIM, TEST_RLT, UPP_LIM,
                              ERROR_STR};
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            results_.setCells(col, N_RESULT, row[col]);
        ++N_RESULT;
        results_.setGridRowCount(N_RESULT);
        unsavedResults_ = true;
    }
    if (ERROR_STR == ERROR_MARK) {
        ++failedResults_;
        if (stepCell(COL_SHOW) == QLatin1String("0"))
            hiddenFailures_.append(stepCell(COL_NR).trimmed() + QLatin1Char(' ') +
                                   stepCell(COL_COMMENT));
    }
    view_.showResult(TEST_RLT);
}

ReportHeader TestEngine::reportHeader() const {
    return ReportHeader{REPORTER_NAME, UNIT_NAME, UNIT_SERIAL, DATE_STR};
}

void TestEngine::SAVE_REPORT(const QString& FNAME0) {
    writeReportFile(FNAME0, reportHeader(), results_);
    unsavedResults_ = false;
}
