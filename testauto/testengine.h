// The test run engine: executes the step table one step per tick of the
// window's 100 ms clock, lets the test language act, sends command lines to
// the source and to external instruments, evaluates answers against the
// step's limits and collects the result table.
//
// The engine is plain code: the window (or the headless runner) drives it
// by calling Tick() from its timer and the button actions, and gives it
// what it needs through three small interfaces: the view (timer state, check
// boxes, display fields, messages, the operator prompt), the link to the
// instruments, and the clock of the stopwatch. Tests call Tick() directly.
//
// GUI thread only. The run state lives in the globals of testglobals.h.
#pragma once

#include "rowtable.h"
#include "stopwatch.h"
#include "testfile.h"
#include "testlanguage.h"
#include "testreport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the engine needs of the window it runs in.
class TTestView {
public:
    virtual ~TTestView() = default;

    // The run clock (Timer1).
    virtual bool TimerEnabled() const = 0;
    virtual void SetTimerEnabled(bool On) = 0;

    // "Start at Step 1", "Stop at Error", "Auto Save".
    virtual bool StartAtStep1() const = 0;
    virtual bool StopAtError() const = 0;
    virtual bool AutoSave() const = 0;

    // The report header fields; the date field.
    virtual TTestHeader HeaderFields() const = 0;
    virtual void SetSerialField(const QString& Serial) = 0;
    virtual void ShowDate(const QString& Date) = 0;
    virtual void SetRepeatStepVisible(bool Visible) = 0;

    // The result field, drawn red after a failed limit.
    virtual void ShowResult(const QString& Text) = 0;
    virtual void SetResultFailed(bool Failed) = 0;
    // The running step's number, comment and limits.
    virtual void ShowStepNumber(const QString& Nr) = 0;
    virtual void ShowStepInfo(const QString& Comment, const QString& Lower,
                              const QString& Upper) = 0;
    virtual void RepaintNow() {}

    // An error box; the run clock keeps going while it is open.
    virtual void ShowError(const QString& Message) = 0;
    // Asks the operator for a value; returns Proposed when not confirmed.
    virtual QString AskValue(const QString& Proposed, const QString& Prompt) = 0;
};

// The instruments: the source's port, the instrument port, the GPIB device
// operations of the command channel.
class TTestLink {
public:
    virtual ~TTestLink() = default;
    virtual void SendToSource(const QByteArray& Line) = 0;
    virtual void OpenInstrumentPort() = 0;
    virtual bool InstrumentPortOpen() = 0;
    virtual std::int32_t InstrumentPortNumber() = 0;
    virtual void SendToInstrument(const QByteArray& Line) = 0;
    virtual void GpibNewDevice() = 0;
    virtual void GpibOpenDevice(std::int32_t Address, std::int32_t IoType) = 0;
    virtual void GpibWrite(const QByteArray& Line) = 0;
    virtual QByteArray GpibRead() = 0;
};

class TTestEngine {
public:
    TTestEngine(TRowTable& Steps, TRowTable& Results, TTestView& View, TTestLink& Link,
                TTestClock& Clock);

    TTestEngine(const TTestEngine&) = delete;
    TTestEngine& operator=(const TTestEngine&) = delete;

    // The run state a freshly opened window starts with.
    void ResetRunState();

    // The button actions.
    void Start();
    void Pause();
    void Continue();
    void SingleStep();
    void RepeatStep();
    // A press or click on a step row: Single Step (and Start without "Start
    // at Step 1") resumes there.
    void SelectRow(std::int32_t Row);

    // One tick of the run clock. When the tick raises (a port that cannot
    // send), the run is paused before the exception leaves, so Continue can
    // resume it and no further tick repeats the failure.
    void Tick();

    // Evaluates RECEIVE_STR against the current step's limits.
    void RESULT_ACTION();
    // Adds a result row for the current step (unless its "Show" cell is
    // "0") and shows the result text.
    void RESULT_LINE(const QString& LOW_LIM, const QString& UPP_LIM, const QString& TEST_RLT);

    // The report as it stands: the header globals, the date, the results.
    TReportHeader ReportHeader() const;
    void SAVE_REPORT(const QString& FNAME0);

    // True from the end of a test ("END", "SEND" or a row outside the
    // table) until the next Start, Single Step or Repeat Step.
    bool Ended() const { return FEnded; }

    // Where the automatic save goes; empty: ReportFolder(FILE_PATH).
    QString AutoSaveFolder;

private:
    void RunTick();
    void SendCommand();
    void SendSerial(const QString& Cell);
    void SendGpib(const QString& Cell);
    void EndTest();
    void EndOfTick();
    void InternalKeyword(const TKeyword& Keyword);
    void AskOperator(std::int32_t Var);
    void TakeHeaderFields();
    void StartResultList();
    void BeginRun(std::int32_t Row);

    bool RowInTable(std::int32_t Row) const;
    QString StepCell(std::int32_t Col) const;
    QString CommandCell() const;
    void ShowStepInfo();

    TRowTable& FSteps;
    TRowTable& FResults;
    TTestView& FView;
    TTestLink& FLink;
    TTestClock& FClock;

    QString CMD_OUT;
    QString NO_RESULT_STR;
    bool FEnded = false;
};
