#include "headlessrun.h"

#include "appglobals.h"
#include "channel.h"
#include "conversions.h"
#include "gpib32.h"
#include "gpibchannel.h"
#include "guard.h"
#include "settings.h"
#include "stepduration.h"
#include "stopwatch.h"
#include "testengine.h"
#include "testglobals.h"
#include "testlink.h"
#include "testreport.h"
#include "tezcomport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

const char* const RUN_TEST = "run-test";
const char* const REPORT = "report";
const char* const CONNECT_TIMEOUT = "connect-timeout";

// The test could not be run; the message says why.
class ENotRun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void NotRun(const QString& Reason) {
    throw ENotRun(Reason.toStdString());
}

// The window's side of the engine without a window: the run clock is a flag
// the event loop reads, prompts take their proposed value.
class THeadlessView : public TTestView {
public:
    THeadlessView(const TTestHeader& Header, QTextStream& Err) : FHeader(Header), FErr(Err) {}

    bool Timer = false;

    bool TimerEnabled() const override { return Timer; }
    void SetTimerEnabled(bool On) override { Timer = On; }
    bool StartAtStep1() const override { return true; }
    bool StopAtError() const override { return false; }
    bool AutoSave() const override { return false; }
    TTestHeader HeaderFields() const override { return FHeader; }
    void SetSerialField(const QString& Serial) override { FHeader.Serial = Serial; }
    void ShowDate(const QString&) override {}
    void SetRepeatStepVisible(bool) override {}
    void ShowResult(const QString&) override {}
    void SetResultFailed(bool) override {}
    void ShowStepNumber(const QString&) override {}
    void ShowStepInfo(const QString&, const QString&, const QString&) override {}
    void ShowError(const QString& Message) override {
        FErr << "Step " << N_COMMAND << ": " << Message << Qt::endl;
    }
    QString AskValue(const QString& Proposed, const QString& Prompt) override {
        FErr << "Step " << N_COMMAND << ": \"" << Prompt << "\" takes the proposed value \""
             << Proposed << "\"" << Qt::endl;
        return Proposed;
    }

private:
    TTestHeader FHeader;
    QTextStream& FErr;
};

// The two serial ports the main window would own, configured as it does.
struct TPorts {
    TTezComPort Command;
    TTezComPort Instrument;

    TPorts() {
        for (TTezComPort* Port : {&Command, &Instrument}) {
            Port->SetBaudrate(19200);
            Port->SetLineEnd("\r\n");
            Port->SetLineMode(true);
        }
        Instrument.SetPort(3);
        COMMAND_PORT = &Command;
        INSTRUMENT_PORT = &Instrument;
    }
    ~TPorts() {
        for (TTezComPort* Port : {&Command, &Instrument})
            Port->SetOnDataAvailable({});
        COMMAND_PORT = nullptr;
        INSTRUMENT_PORT = nullptr;
    }
    TPorts(const TPorts&) = delete;
    TPorts& operator=(const TPorts&) = delete;
};

TCellTable LoadTest(const THeadlessOptions& Options, TTestHeader& Header, QTextStream& Err) {
    if (!QFileInfo(Options.TestFile).isFile())
        NotRun(QStringLiteral("Test file \"%1\" not found").arg(Options.TestFile));
    TCellTable Steps(TEST_COL_COUNT, TEST_ROW_COUNT);
    FillTestDefaults(Steps);
    const TTestFileContent Content =
        ReadTestFile(Options.TestFile, Steps, [&Err](const QString& Message) {
            Err << "Test file: " << Message << Qt::endl;
        });
    if (Content.LeftOut > 0)
        Err << "Test file: " << Content.LeftOut << " step lines past row " << TEST_LAST_STEP
            << " were not loaded" << Qt::endl;
    Header = Content.Header;
    return Steps;
}

// Waits in the event loop until Done() or the time is up.
template <class F> bool WaitFor(F Done, int TimeoutMs) {
    QEventLoop Loop;
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    QTimer Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Poll.start();
    Limit.start(TimeoutMs);
    if (!Done())
        Loop.exec();
    return Done();
}

// Opens the configured channel and asks the source who it is.
QString Connect(const THeadlessOptions& Options, TPorts& Ports) {
    const int TimeoutMs = std::max(Options.ConnectTimeoutS, 0) * 1000;
    if (SERIAL) {
        Ports.Command.SetPort(StrToInt(PORT_STR));
        try {
            Ports.Command.SetOpen(true);
        } catch (const std::exception& E) {
            NotRun(QString::fromLocal8Bit(E.what()));
        }
        QByteArray Identity;
        Ports.Command.SetOnDataAvailable(
            [&Identity](TTezComPort* Port) { Identity = Port->ReceiveStr(); });
        Ports.Command.SendStr("*IDN?\n");
        const bool Answered = WaitFor([&Identity] { return !Identity.isEmpty(); }, TimeoutMs);
        Ports.Command.SetOnDataAvailable({});
        if (!Answered)
            NotRun(QStringLiteral("The source on COM%1 did not answer within %2 s")
                       .arg(PORT_STR)
                       .arg(Options.ConnectTimeoutS));
        return QString::fromLatin1(Identity.trimmed());
    }
    GPIB_DLL = ProbeGpibLibrary() && LoadDLL() == 0;
    if (!GPIB_DLL)
        NotRun(QStringLiteral("GPIB is configured, but no usable GPIB driver library was found"));
    OpenDevice(GPIB_ADDR, IO_TYPE);
    if (DEVHANDLE <= 0)
        NotRun(QStringLiteral("The GPIB device could not be opened"));
    QByteArray Identity;
    DirectSend("*IDN?\n", &Identity);
    if (Identity.trimmed().isEmpty())
        NotRun(QStringLiteral("The source on GPIB did not answer"));
    return QString::fromLatin1(Identity.trimmed());
}

// Runs the engine on a 100 ms clock until the test ends.
void RunEngine(TTestEngine& Engine, THeadlessView& View, TPorts& Ports) {
    const auto Answer = [&Engine](TTezComPort* Port) {
        RECEIVE_STR = Port->ReceiveStr();
        Engine.RESULT_ACTION();
    };
    Ports.Command.SetOnDataAvailable(Answer);
    Ports.Instrument.SetOnDataAvailable(Answer);

    QEventLoop Loop;
    QTimer Clock;
    Clock.setInterval(TEST_TICK_MS);
    Clock.setTimerType(Qt::PreciseTimer);
    QString Failure;
    QObject::connect(&Clock, &QTimer::timeout, &Loop, [&] {
        try {
            if (View.Timer)
                Engine.Tick();
        } catch (const std::exception& E) {
            Failure = QString::fromLocal8Bit(E.what());
            Loop.quit();
            return;
        }
        if (Engine.Ended())
            Loop.quit();
        // No operator here: a pause goes straight on.
        else if (!View.Timer && DO_PAUSE)
            Engine.Continue();
    });
    Engine.Start();
    Clock.start();
    Loop.exec();
    Ports.Command.SetOnDataAvailable({});
    Ports.Instrument.SetOnDataAvailable({});
    if (!Failure.isEmpty())
        NotRun(QStringLiteral("Step %1: %2").arg(N_COMMAND).arg(Failure));
}

int Run(const THeadlessOptions& Options, QTextStream& Out, QTextStream& Err) {
    // The report's date, as the main window sets it at start-up.
    if (DATE_STR.isEmpty())
        DATE_STR = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    TTestHeader Header;
    TCellTable Steps = LoadTest(Options, Header, Err);

    try {
        INI_LOAD(Options.SettingsFile);
    } catch (const std::exception& E) {
        NotRun(QString::fromLocal8Bit(E.what()));
    }
    SERIAL = IO_TYPE == 0;
    DEVICENAME = GPIB_NAME;

    TPorts Ports;
    const QString Identity = Connect(Options, Ports);
    Out << "Connected: " << Identity << Qt::endl;

    TCellTable Results(RESULT_COL_COUNT, 1);
    WriteResultTitles(Results);
    THeadlessView View(Header, Err);
    TChannelTestLink Link;
    TSystemTestClock Clock;
    TTestEngine Engine(Steps, Results, View, Link, Clock);
    Engine.ResetRunState();
    RunEngine(Engine, View, Ports);

    const QString ReportFile =
        Options.ReportFile.isEmpty()
            ? AutoSaveReportName(ReportFolder(QCoreApplication::applicationDirPath()), UNIT_NAME,
                                 UNIT_SERIAL)
            : Options.ReportFile;
    try {
        Engine.SAVE_REPORT(ReportFile);
    } catch (const std::exception& E) {
        NotRun(QString::fromLocal8Bit(E.what()));
    }

    const QStringList Lines = ReportPrintLines(Engine.ReportHeader(), Results);
    for (qsizetype Index = 3; Index < Lines.size(); ++Index)
        Out << QString(Lines[Index]).remove(QRegularExpression(" +$")) << Qt::endl;
    std::int32_t Errors = 0;
    for (std::int32_t Row = 1; Row < Results.RowCount(); ++Row)
        if (Results.Cells(RESULT_COL_COUNT - 1, Row) == QLatin1String("Error!"))
            ++Errors;
    Out << (Errors == 0 ? "PASSED" : "FAILED") << ": " << Results.RowCount() - 1 << " result rows, "
        << Errors << " marked Error!; report " << ReportFile << Qt::endl;
    return Errors == 0 ? HEADLESS_PASSED : HEADLESS_FAILED;
}

} // namespace

void AddHeadlessRunOptions(QCommandLineParser& Parser) {
    Parser.addOption(QCommandLineOption(
        RUN_TEST,
        "Run the test FILE.tst without a window against the source configured in TEZCON.cfg, "
        "print its results and exit: 0 when no result is marked Error!, 1 when one is, "
        "2 when the test could not be run.",
        "FILE.tst"));
    Parser.addOption(QCommandLineOption(
        REPORT,
        "With --run-test: write the report to FILE.rpt (default: unit name, '-', serial "
        "number and .rpt in the report folder).",
        "FILE.rpt"));
    Parser.addOption(QCommandLineOption(
        CONNECT_TIMEOUT,
        "With --run-test: seconds the source may take to answer its identification query "
        "(default 5).",
        "S", "5"));
}

bool IsHeadlessRun(int argc, char** argv) {
    for (int Index = 1; Index < argc; ++Index)
        if (std::strcmp(argv[Index], "--run-test") == 0 ||
            std::strncmp(argv[Index], "--run-test=", 11) == 0)
            return true;
    return false;
}

int RunTestHeadless(const THeadlessOptions& Options, QTextStream& Out, QTextStream& Err) {
    ResetTestGlobals();
    try {
        return Run(Options, Out, Err);
    } catch (const std::exception& E) {
        Err << QString::fromLocal8Bit(E.what()) << Qt::endl;
        return HEADLESS_NOT_RUN;
    }
}

int HeadlessRunMain(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName("TEZ Control");
    QCommandLineParser Parser;
    Parser.setApplicationDescription("Runs a test of TEZ Control without a window.");
    Parser.addHelpOption();
    AddHeadlessRunOptions(Parser);
    Parser.process(App);

    THeadlessOptions Options;
    Options.TestFile = Parser.value(RUN_TEST);
    Options.ReportFile = Parser.value(REPORT);
    bool Ok = false;
    Options.ConnectTimeoutS = Parser.value(CONNECT_TIMEOUT).toInt(&Ok);
    QTextStream Out(stdout);
    QTextStream Err(stderr);
    if (!Ok || Options.ConnectTimeoutS < 0) {
        Err << "--connect-timeout takes a whole number of seconds" << Qt::endl;
        return HEADLESS_NOT_RUN;
    }
    return RunTestHeadless(Options, Out, Err);
}
