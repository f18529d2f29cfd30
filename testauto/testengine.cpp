#include "testengine.h"

#include "appglobals.h"
#include "channel.h"
#include "cp1252.h"
#include "numbertext.h"
#include "stepduration.h"
#include "testglobals.h"

#include <algorithm>
#include <exception>

namespace {

const QString EXTTIME_MESSAGE = QStringLiteral("Konnte Messsystem MEXOR nicht öffnen");
const QString ERROR_MARK = QStringLiteral("Error!");

// Puts a global back however the scope ends.
template <class T> class TRestore {
public:
    explicit TRestore(T& Variable) : FVariable(Variable), FSaved(Variable) {}
    ~TRestore() { FVariable = FSaved; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FVariable;
    T FSaved;
};

} // namespace

TTestEngine::TTestEngine(TRowTable& Steps, TRowTable& Results, TTestView& View, TTestLink& Link,
                         TTestClock& Clock)
    : FSteps(Steps), FResults(Results), FView(View), FLink(Link), FClock(Clock) {}

void TTestEngine::ResetRunState() {
    N_COMMAND = 0;
    DO_COMMAND = false;
    DO_PAUSE = false;
    DO_REPEAT_STEP = false;
    DO_SINGLE_STEP = false;
    N_SINGLE_COMMAND = 0;
    FEnded = false;
}

bool TTestEngine::RowInTable(std::int32_t Row) const {
    return Row >= 1 && Row < FSteps.RowCount() && Row < GOTO_TABLE_SIZE;
}

QString TTestEngine::StepCell(std::int32_t Col) const {
    return FSteps.Cells(Col, N_COMMAND);
}

// A row outside the table reads as "END": a run past the last row, or a
// jump to a row the table does not have, ends the test.
QString TTestEngine::CommandCell() const {
    return RowInTable(N_COMMAND) ? StepCell(COL_COMMAND) : QStringLiteral("END");
}

void TTestEngine::ShowStepInfo() {
    FView.ShowStepInfo(StepCell(COL_COMMENT), StepCell(COL_LOWER), StepCell(COL_UPPER));
}

void TTestEngine::TakeHeaderFields() {
    const TTestHeader Header = FView.HeaderFields();
    REPORTER_NAME = Header.Reporter;
    UNIT_NAME = Header.Unit;
    UNIT_SERIAL = Header.Serial;
    FView.ShowDate(DATE_STR);
}

void TTestEngine::StartResultList() {
    N_RESULT = 1;
    WriteResultTitles(FResults);
}

// Start and Single Step: go on after Row, abandoning a countdown, with
// every loop at its full count again.
void TTestEngine::BeginRun(std::int32_t Row) {
    N_COMMAND = Row;
    DO_COMMAND = true;
    DO_COMMAND_DELAY = false;
    DO_PAUSE = false;
    DO_GOTO.fill(true);
    LOWER_LIMIT_GOTO = 0;
    FEnded = false;
    FView.SetTimerEnabled(true);
}

void TTestEngine::Start() {
    FView.SetRepeatStepVisible(false);
    BeginRun(FView.StartAtStep1() ? 0 : N_SINGLE_COMMAND);
    TakeHeaderFields();
    StartResultList();
}

void TTestEngine::Pause() {
    if (FView.TimerEnabled())
        DO_PAUSE = true;
    FView.SetTimerEnabled(false);
}

void TTestEngine::Continue() {
    if (DO_PAUSE)
        FView.SetTimerEnabled(true);
    DO_PAUSE = false;
}

void TTestEngine::SingleStep() {
    BeginRun(N_SINGLE_COMMAND);
    DO_SINGLE_STEP = true;
    TakeHeaderFields();
    FView.SetRepeatStepVisible(true);
    if (N_COMMAND == 0) {
        // The report of this run keeps the number taken above.
        FView.SetSerialField(AdvanceSerialNumber(FView.HeaderFields().Serial));
        StartResultList();
    }
}

void TTestEngine::RepeatStep() {
    DO_REPEAT_STEP = true;
    DO_PAUSE = false;
    FEnded = false;
    FView.SetTimerEnabled(true);
}

void TTestEngine::SelectRow(std::int32_t Row) {
    N_SINGLE_COMMAND = std::clamp(Row, 1, std::max(1, FSteps.RowCount() - 1)) - 1;
}

void TTestEngine::Tick() {
    try {
        RunTick();
    } catch (const std::exception&) {
        if (FView.TimerEnabled())
            DO_PAUSE = true;
        FView.SetTimerEnabled(false);
        throw;
    }
}

void TTestEngine::RunTick() {
    INTERN_COMMAND = false;
    NO_RESULT_STR.clear();

    // Advance, unless a duration is counting down.
    if (!DO_COMMAND_DELAY) {
        if (LOWER_LIMIT_GOTO > 0) {
            N_COMMAND = LOWER_LIMIT_GOTO;
            FView.ShowStepNumber(StepCell(COL_NR));
            LOWER_LIMIT_GOTO = 0;
        } else if (!DO_REPEAT_STEP) {
            ++N_COMMAND;
        }
        COMMAND_DELAY = StepDurationTicks(StepCell(COL_TIME));
    }

    // Loops: a "GOTO" with count c jumps c times, then lets the run pass once.
    if (CommandCell() == QLatin1String("GOTO")) {
        const std::int32_t Row = N_COMMAND;
        if (DO_GOTO[static_cast<std::size_t>(Row)])
            GOTO_CNT[static_cast<std::size_t>(Row)] = TextToInt(StepCell(COL_VALUE3));
        if (GOTO_CNT[static_cast<std::size_t>(Row)] > 0) {
            DO_GOTO[static_cast<std::size_t>(Row)] = false;
            --GOTO_CNT[static_cast<std::size_t>(Row)];
            N_COMMAND = TextToInt(StepCell(COL_VALUE1));
        } else {
            DO_GOTO[static_cast<std::size_t>(Row)] = true;
            N_COMMAND = Row + 1;
        }
    }

    const QString Cell = CommandCell();
    const TKeyword* Keyword = FindKeyword(Cell);
    const TKeywordKind Kind = Keyword ? Keyword->Kind : TKeywordKind::Multimeter;
    const bool IsKeyword = Keyword != nullptr;

    if (IsKeyword && Kind == TKeywordKind::Pause) {
        if (FView.TimerEnabled())
            DO_PAUSE = true;
        FView.SetTimerEnabled(false);
        FView.ShowResult(QStringLiteral("PAUSE"));
    }

    if (IsKeyword && Kind == TKeywordKind::End)
        EndTest();

    CMD_OUT = Cell;

    if (IsKeyword && Kind == TKeywordKind::ExtTime) {
        // A repeat of this step ends like any tick, or every following tick
        // would repeat it and show the message again.
        if (DO_REPEAT_STEP)
            EndOfTick();
        FView.ShowError(EXTTIME_MESSAGE);
        return;
    }

    if (IsKeyword)
        InternalKeyword(*Keyword);

    CMD_OUT = SubstituteVariables(Cell);

    if (DO_COMMAND && !INTERN_COMMAND) {
        SendCommand();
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

    EndOfTick();
}

void TTestEngine::EndOfTick() {
    if (DO_REPEAT_STEP)
        FView.SetTimerEnabled(false);
    DO_REPEAT_STEP = false;
    if (DO_SINGLE_STEP)
        FView.SetTimerEnabled(false);
    N_SINGLE_COMMAND = N_COMMAND;
    DO_SINGLE_STEP = false;

    TEST_RESULT = 0.0;
    LOWER_LIMIT = 0.0;
    UPPER_LIMIT = 0.0;
    ERROR_STR.clear();
    FView.SetResultFailed(false);
}

void TTestEngine::EndTest() {
    INTERN_COMMAND = true;
    FView.SetTimerEnabled(false);
    DO_COMMAND = false;
    FEnded = true;
    if (FView.AutoSave() && N_COMMAND > 1) {
        // The test has ended either way; a failed save is only reported.
        try {
            const QString Folder =
                AutoSaveFolder.isEmpty() ? ReportFolder(FILE_PATH) : AutoSaveFolder;
            SAVE_REPORT(AutoSaveReportName(Folder, UNIT_NAME, UNIT_SERIAL));
        } catch (const std::exception& E) {
            FView.ShowError(QString::fromLocal8Bit(E.what()));
        }
    }
}

void TTestEngine::InternalKeyword(const TKeyword& Keyword) {
    if (Keyword.Internal)
        INTERN_COMMAND = true;
    const double Value1 = TextToFloat(StepCell(COL_VALUE1));
    switch (Keyword.Kind) {
    case TKeywordKind::UacTime: {
        UAC_TIME = Value1;
        EnsureStopwatchStarted(FClock);
        double Elapsed = 0.0;
        do
            Elapsed = StopwatchSeconds(FClock) * 1000.0;
        while (!(Elapsed > UAC_TIME));
        // Reported as the step's result when its command line is sent.
        NO_RESULT_STR = FormatFixed(Elapsed, 4, 3);
        FView.ShowResult(NO_RESULT_STR);
        break;
    }
    case TKeywordKind::SysTime:
        NO_RESULT_STR = FClock.TimeOfDayText();
        RESULT_LINE(QString(), QString(), NO_RESULT_STR);
        break;
    case TKeywordKind::StartTime:
        if (DO_COMMAND) {
            C1 = std::max<std::int64_t>(FClock.Frequency(), 1);
            N1 = FClock.Counter();
        }
        break;
    case TKeywordKind::ReadTime:
        if (DO_COMMAND) {
            NO_RESULT_STR = FormatFixed(StopwatchSeconds(FClock), 4, 3);
            RESULT_LINE(QString(), QString(), NO_RESULT_STR);
        }
        break;
    case TKeywordKind::MsgVar:
        AskOperator(Keyword.Var);
        break;
    case TKeywordKind::SetVar:
        UserVar(Keyword.Var) = Value1;
        break;
    case TKeywordKind::AddVar:
        UserVar(Keyword.Var) += Value1;
        break;
    case TKeywordKind::SubVar:
        UserVar(Keyword.Var) = std::max(UserVar(Keyword.Var) - Value1, 0.0);
        break;
    default:
        break;
    }
}

void TTestEngine::AskOperator(std::int32_t Var) {
    // No tick runs while the prompt is open.
    if (FView.TimerEnabled())
        DO_PAUSE = true;
    FView.SetTimerEnabled(false);
    FView.ShowResult(QStringLiteral("PAUSE"));
    const QString Answer = FView.AskValue(StepCell(COL_VALUE1), StepCell(COL_COMMENT));
    UserVar(Var) = TextToFloat(Answer);
    if (DO_PAUSE)
        FView.SetTimerEnabled(true);
    DO_PAUSE = false;
}

void TTestEngine::SendCommand() {
    FView.ShowResult(QString());
    const QString Cell = CommandCell();
    TRestore<bool> RestoreSerial(SERIAL);
    if (IsGpibCell(Cell))
        SERIAL = false;
    if (IsComCell(Cell))
        SERIAL = true;
    if (SERIAL)
        SendSerial(Cell);
    else if (!GPIBCALLINPROGRESS)
        SendGpib(Cell);
}

void TTestEngine::SendSerial(const QString& Cell) {
    EXT_DEVICE = false;
    std::int32_t Port = 0;
    if (IsComCell(Cell)) {
        EXT_DEVICE = true;
        Port = InstrumentNumber(Cell);
        CMD_OUT = InstrumentCommand(Cell);
    }
    const TKeyword* Keyword = FindKeyword(Cell);
    if (Keyword && Keyword->Kind == TKeywordKind::Multimeter) {
        FLink.OpenInstrumentPort();
        FLink.SendToInstrument(Keyword->InstrumentLine);
    }
    ShowStepInfo();
    const QByteArray Line = ToCp1252(CMD_OUT) + '\n';
    if (EXT_DEVICE) {
        if (FLink.InstrumentPortNumber() == Port && FLink.InstrumentPortOpen())
            FLink.SendToInstrument(Line);
    } else {
        FLink.SendToSource(Line);
    }
    FView.ShowStepNumber(StepCell(COL_NR));
    if (!IsQuery(CMD_OUT))
        RESULT_LINE(QString(), QString(), NO_RESULT_STR);
}

void TTestEngine::SendGpib(const QString& Cell) {
    EXT_DEVICE = false;
    const bool External = IsGpibCell(Cell);
    const std::int32_t SavedAddress = GPIB_ADDR;
    if (External) {
        EXT_DEVICE = true;
        const std::int32_t Address = InstrumentNumber(Cell);
        GPIB_ADDR = Address;
        FLink.GpibNewDevice();
        FLink.GpibOpenDevice(Address, 2);
        CMD_OUT = InstrumentCommand(Cell);
    }
    {
        TRestore<bool> RestoreCallFlag(GPIBCALLINPROGRESS);
        GPIBCALLINPROGRESS = true;
        FLink.GpibWrite(ToCp1252(CMD_OUT) + '\n');
        FView.ShowStepNumber(StepCell(COL_NR));
        ShowStepInfo();
        if (IsQuery(CMD_OUT)) {
            RECEIVE_STR = FLink.GpibRead();
            RESULT_ACTION();
        } else {
            RESULT_LINE(QString(), QString(), NO_RESULT_STR);
        }
    }
    if (External) {
        GPIB_ADDR = SavedAddress;
        FLink.GpibNewDevice();
        FLink.GpibOpenDevice(GPIB_ADDR, IO_TYPE);
        EXT_DEVICE = false;
    }
}

void TTestEngine::RESULT_ACTION() {
    const QString Answer = FromCp1252(RECEIVE_STR);
    if (!EXT_DEVICE) {
        RESULT_STR = Answer.left(5);
        const QString Unit = Answer.mid(5, 2);
        TEST_RESULT = TextToFloat(RESULT_STR);
        if (Answer.size() > 10)
            TEST_RESULT = TextToFloat(Answer);
        if (Unit == QLatin1String("mA"))
            TEST_RESULT /= 1000.0;
    } else {
        const qsizetype LineEnd = (Answer.contains(QLatin1Char('\n')) ? 1 : 0) +
                                  (Answer.contains(QLatin1Char('\r')) ? 1 : 0);
        RESULT_STR = Answer.left(std::max<qsizetype>(Answer.size() - LineEnd, 0));
        TEST_RESULT = TextToFloat(RESULT_STR);
    }

    LOWER_LIMIT = TextToFloat(StepCell(COL_LOWER));
    UPPER_LIMIT = TextToFloat(StepCell(COL_UPPER));

    FView.SetResultFailed(false);
    ERROR_STR.clear();

    const auto Failed = [this](std::int32_t TargetCol) {
        FView.SetResultFailed(true);
        ERROR_STR = ERROR_MARK;
        if (FView.StopAtError()) {
            FView.SetTimerEnabled(false);
            FView.ShowResult(QStringLiteral("PAUSE"));
            DO_PAUSE = true;
        } else {
            const QString Target = StepCell(TargetCol);
            LOWER_LIMIT_GOTO = Target == QLatin1String("NEXT") ? 0 : TextToInt(Target);
        }
    };
    if (TEST_RESULT < LOWER_LIMIT)
        Failed(COL_VALUE1);
    if (TEST_RESULT > UPPER_LIMIT)
        Failed(COL_VALUE3);

    FView.ShowResult(RESULT_STR);
    FView.RepaintNow();

    const QString Result =
        StepCell(COL_SHOW) == QLatin1String("2") ? Answer : FormatResult(TEST_RESULT);
    RESULT_LINE(FormatResult(LOWER_LIMIT), FormatResult(UPPER_LIMIT), Result);
    EXT_DEVICE = false;
}

void TTestEngine::RESULT_LINE(const QString& LOW_LIM, const QString& UPP_LIM,
                              const QString& TEST_RLT) {
    if (StepCell(COL_SHOW) != QLatin1String("0")) {
        // Grow at least to the row written, so no result is lost when the
        // table holds fewer rows (an opened report) than the run has made.
        FResults.SetRowCount(std::max(FResults.RowCount() + 1, N_RESULT + 1));
        const QStringList Row{StepCell(COL_NR), StepCell(COL_COMMENT), LOW_LIM, TEST_RLT, UPP_LIM,
                              ERROR_STR};
        for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
            FResults.SetCells(Col, N_RESULT, Row[Col]);
        ++N_RESULT;
        FResults.SetRowCount(N_RESULT);
    }
    FView.ShowResult(TEST_RLT);
}

TReportHeader TTestEngine::ReportHeader() const {
    return TReportHeader{REPORTER_NAME, UNIT_NAME, UNIT_SERIAL, DATE_STR};
}

void TTestEngine::SAVE_REPORT(const QString& FNAME0) {
    WriteReportFile(FNAME0, ReportHeader(), FResults);
}
