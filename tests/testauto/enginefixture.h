// A test engine on plain tables with a recording view, a scripted link and
// a clock that moves only when read: every tick is driven by the test.
#pragma once

#include "channel.h"
#include "stopwatch.h"
#include "testengine.h"
#include "testfile.h"
#include "testglobals.h"
#include "testreport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class TFakeView : public TTestView {
public:
    bool Timer = false;
    bool StartAt1 = true;
    bool StopOnError = false;
    bool Save = false;
    TTestHeader Fields{"Ann", "TEZ Power Source", "0000000009"};
    QString Date;
    bool RepeatVisible = false;
    QString Result;
    bool ResultFailed = false;
    QString StepNr;
    QString Comment, Lower, Upper;
    std::vector<QString> Errors;
    std::vector<QString> Prompts;
    std::deque<QString> Answers; // empty: the prompt is closed
    // Timer state seen while a prompt was open.
    std::vector<bool> TimerDuringPrompt;

    bool TimerEnabled() const override { return Timer; }
    void SetTimerEnabled(bool On) override { Timer = On; }
    bool StartAtStep1() const override { return StartAt1; }
    bool StopAtError() const override { return StopOnError; }
    bool AutoSave() const override { return Save; }
    TTestHeader HeaderFields() const override { return Fields; }
    void SetSerialField(const QString& Serial) override { Fields.Serial = Serial; }
    void ShowDate(const QString& Text) override { Date = Text; }
    void SetRepeatStepVisible(bool Visible) override { RepeatVisible = Visible; }
    void ShowResult(const QString& Text) override { Result = Text; }
    void SetResultFailed(bool Failed) override { ResultFailed = Failed; }
    void ShowStepNumber(const QString& Nr) override { StepNr = Nr; }
    void ShowStepInfo(const QString& C, const QString& L, const QString& U) override {
        Comment = C;
        Lower = L;
        Upper = U;
    }
    void ShowError(const QString& Message) override { Errors.push_back(Message); }
    QString AskValue(const QString& Proposed, const QString& Prompt) override {
        Prompts.push_back(Prompt);
        TimerDuringPrompt.push_back(Timer);
        if (Answers.empty())
            return Proposed;
        const QString Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    }
};

class TFakeLink : public TTestLink {
public:
    std::vector<QByteArray> Source;     // lines sent to the source
    std::vector<QByteArray> Instrument; // lines sent on the instrument port
    bool InstrumentOpen = false;
    std::int32_t InstrumentPort = 3;
    std::vector<QString> Gpib; // the GPIB calls in order
    std::deque<QByteArray> GpibAnswers;
    bool FailSource = false;

    void SendToSource(const QByteArray& Line) override {
        if (FailSource)
            throw std::runtime_error("Cannot write to port");
        Source.push_back(Line);
    }
    void OpenInstrumentPort() override { InstrumentOpen = true; }
    bool InstrumentPortOpen() override { return InstrumentOpen; }
    std::int32_t InstrumentPortNumber() override { return InstrumentPort; }
    void SendToInstrument(const QByteArray& Line) override { Instrument.push_back(Line); }
    void GpibNewDevice() override { Gpib.push_back("new"); }
    void GpibOpenDevice(std::int32_t Address, std::int32_t IoType) override {
        Gpib.push_back(QStringLiteral("open %1 %2").arg(Address).arg(IoType));
    }
    void GpibWrite(const QByteArray& Line) override {
        Gpib.push_back(QStringLiteral("write %1 busy=%2")
                           .arg(QString::fromLatin1(Line.trimmed()))
                           .arg(GPIBCALLINPROGRESS));
    }
    QByteArray GpibRead() override {
        Gpib.push_back("read");
        if (GpibAnswers.empty())
            return QByteArray();
        const QByteArray Answer = GpibAnswers.front();
        GpibAnswers.pop_front();
        return Answer;
    }
};

// 1000 counts per second; every read moves the counter on by Step.
class TFakeClock : public TTestClock {
public:
    std::int64_t Now = 0;
    std::int64_t Step = 1;
    std::int64_t Frequency() override { return 1000; }
    std::int64_t Counter() override {
        Now += Step;
        return Now;
    }
    QString TimeOfDayText() override { return QStringLiteral("12:34:56"); }
};

struct TEngineFixture {
    TCellTable Steps{TEST_COL_COUNT, TEST_ROW_COUNT};
    TCellTable Results{RESULT_COL_COUNT, 1};
    TFakeView View;
    TFakeLink Link;
    TFakeClock Clock;
    TTestEngine Engine{Steps, Results, View, Link, Clock};

    TEngineFixture() {
        ResetTestGlobals();
        ResetStopwatch();
        ResetChannelGlobals();
        FillTestDefaults(Steps);
        WriteResultTitles(Results);
        Engine.ResetRunState();
    }

    // Sets a step's command and, optionally, more cells from column 3 on.
    void SetStep(std::int32_t Row, const QString& Command, const QStringList& Values = {}) {
        Steps.SetCells(COL_COMMAND, Row, Command);
        for (qsizetype Index = 0; Index < Values.size(); ++Index)
            Steps.SetCells(COL_VALUE1 + static_cast<std::int32_t>(Index), Row, Values[Index]);
    }
    void SetCell(std::int32_t Row, std::int32_t Col, const QString& Text) {
        Steps.SetCells(Col, Row, Text);
    }

    // Ticks while the run clock is on, at most Limit times; returns the
    // rows the ticks ended on.
    std::vector<std::int32_t> RunTicks(int Limit = 1000) {
        std::vector<std::int32_t> Rows;
        for (int Tick = 0; Tick < Limit && View.Timer; ++Tick) {
            Engine.Tick();
            Rows.push_back(N_COMMAND);
        }
        return Rows;
    }

    // A serial answer arriving through the main window's data handler.
    void Answer(const QByteArray& Line) {
        RECEIVE_STR = Line;
        Engine.RESULT_ACTION();
    }

    QStringList ResultRow(std::int32_t Row) const { return Results.Row(Row); }
    std::vector<QByteArray> SourceLines() const { return Link.Source; }
};
