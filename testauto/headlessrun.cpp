#include "headlessrun.h"

#include "appglobals.h"
#include "channel.h"
#include "comport.h"
#include "conversions.h"
#include "gpib32.h"
#include "gpibchannel.h"
#include "guard.h"
#include "settings.h"
#include "settingslocation.h"
#include "stepduration.h"
#include "stopwatch.h"
#include "testengine.h"
#include "testglobals.h"
#include "testlink.h"
#include "testreport.h"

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

[[noreturn]] void notRun(const QString& reason) {
    throw ENotRun(reason.toStdString());
}

// The window's side of the engine without a window: the run clock is a flag
// the event loop reads, prompts take their proposed value.
class HeadlessView : public TestView {
public:
    HeadlessView(const TestHeader& header, QTextStream& err) : header_(header), err_(err) {}

    bool timer = false;

    bool timerEnabled() const override { return timer; }
    void setTimerEnabled(bool on) override { timer = on; }
    bool startAtStep1() const override { return true; }
    bool stopAtError() const override { return false; }
    bool autoSave() const override { return false; }
    TestHeader headerFields() const override { return header_; }
    void setSerialField(const QString& serial) override { header_.serial = serial; }
    void showDate(const QString&) override {}
    void setRepeatStepVisible(bool) override {}
    void showResult(const QString&) override {}
    void setResultFailed(bool) override {}
    void showStepNumber(const QString&) override {}
    void showStepInfo(const QString&, const QString&, const QString&) override {}
    void showError(const QString& message) override {
        err_ << "Step " << N_COMMAND << ": " << message << Qt::endl;
    }
    QString askValue(const QString& proposed, const QString& prompt) override {
        err_ << "Step " << N_COMMAND << ": \"" << prompt << "\" takes the proposed value \""
             << proposed << "\"" << Qt::endl;
        return proposed;
    }

private:
    TestHeader header_;
    QTextStream& err_;
};

// The two serial ports the main window would own, configured as it does.
struct Ports {
    ComPort command;
    ComPort instrument;

    Ports() {
        for (ComPort* port : {&command, &instrument}) {
            port->setBaudrate(19200);
            port->setLineEnd("\r\n");
            port->setLineMode(true);
        }
        instrument.setPort(3);
        COMMAND_PORT = &command;
        INSTRUMENT_PORT = &instrument;
    }
    ~Ports() {
        for (ComPort* port : {&command, &instrument})
            port->setOnDataAvailable({});
        COMMAND_PORT = nullptr;
        INSTRUMENT_PORT = nullptr;
    }
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;
};

CellTable loadTest(const HeadlessOptions& options, TestHeader& header, QTextStream& err) {
    if (!QFileInfo(options.testFile).isFile())
        notRun(QStringLiteral("Test file \"%1\" not found").arg(options.testFile));
    CellTable steps(TEST_COL_COUNT, TEST_ROW_COUNT);
    fillTestDefaults(steps);
    const TestFileContent content =
        readTestFile(options.testFile, steps, [&err](const QString& message) {
            err << "Test file: " << message << Qt::endl;
        });
    if (content.leftOut > 0)
        err << "Test file: " << content.leftOut << " step lines past row " << TEST_LAST_STEP
            << " were not loaded" << Qt::endl;
    header = content.header;
    return steps;
}

// Waits in the event loop until done() or the time is up.
template <class F> bool waitFor(F done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(timeoutMs);
    if (!done())
        loop.exec();
    return done();
}

// Opens the configured channel and asks the source who it is.
QString connect(const HeadlessOptions& options, Ports& ports) {
    const int timeoutMs = std::max(options.connectTimeoutS, 0) * 1000;
    if (SERIAL) {
        ports.command.setPort(strToInt(PORT_STR));
        try {
            ports.command.setOpen(true);
        } catch (const std::exception& e) {
            notRun(QString::fromLocal8Bit(e.what()));
        }
        QByteArray identity;
        ports.command.setOnDataAvailable(
            [&identity](ComPort* port) { identity = port->receiveStr(); });
        ports.command.sendStr("*IDN?\n");
        const bool answered = waitFor([&identity] { return !identity.isEmpty(); }, timeoutMs);
        ports.command.setOnDataAvailable({});
        if (!answered)
            notRun(QStringLiteral("The source on COM%1 did not answer within %2 s")
                       .arg(PORT_STR)
                       .arg(options.connectTimeoutS));
        return QString::fromLatin1(identity.trimmed());
    }
    GPIB_DLL = probeGpibLibrary() && loadDLL() == 0;
    if (!GPIB_DLL)
        notRun(QStringLiteral("GPIB is configured, but no usable GPIB driver library was found"));
    openDevice(GPIB_ADDR, IO_TYPE);
    if (DEVHANDLE <= 0)
        notRun(QStringLiteral("The GPIB device could not be opened"));
    QByteArray identity;
    directSend("*IDN?\n", &identity);
    if (identity.trimmed().isEmpty())
        notRun(QStringLiteral("The source on GPIB did not answer"));
    return QString::fromLatin1(identity.trimmed());
}

// Runs the engine on a 100 ms clock until the test ends.
void runEngine(TestEngine& engine, HeadlessView& view, Ports& ports) {
    const auto answer = [&engine](ComPort* port) {
        RECEIVE_STR = port->receiveStr();
        engine.RESULT_ACTION();
    };
    ports.command.setOnDataAvailable(answer);
    ports.instrument.setOnDataAvailable(answer);

    QEventLoop loop;
    QTimer clock;
    clock.setInterval(TEST_TICK_MS);
    clock.setTimerType(Qt::PreciseTimer);
    QString failure;
    QObject::connect(&clock, &QTimer::timeout, &loop, [&] {
        try {
            if (view.timer)
                engine.tick();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
            loop.quit();
            return;
        }
        if (engine.ended())
            loop.quit();
        // No operator here: a pause goes straight on.
        else if (!view.timer && DO_PAUSE)
            engine.continueRun();
    });
    engine.start();
    clock.start();
    loop.exec();
    ports.command.setOnDataAvailable({});
    ports.instrument.setOnDataAvailable({});
    if (!failure.isEmpty())
        notRun(QStringLiteral("Step %1: %2").arg(N_COMMAND).arg(failure));
}

int run(const HeadlessOptions& options, QTextStream& out, QTextStream& err) {
    // The report's date, as the main window sets it at start-up.
    if (DATE_STR.isEmpty())
        DATE_STR = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    TestHeader header;
    CellTable steps = loadTest(options, header, err);

    try {
        INI_LOAD(options.settingsFile);
    } catch (const std::exception& e) {
        notRun(QString::fromLocal8Bit(e.what()));
    }
    SERIAL = IO_TYPE == 0;
    DEVICENAME = GPIB_NAME;

    Ports ports;
    const QString identity = connect(options, ports);
    out << "Connected: " << identity << Qt::endl;

    CellTable results(RESULT_COL_COUNT, 1);
    writeResultTitles(results);
    HeadlessView view(header, err);
    ChannelTestLink link;
    SystemTestClock clock;
    TestEngine engine(steps, results, view, link, clock);
    engine.resetRunState();
    runEngine(engine, view, ports);

    const QString reportFile =
        options.reportFile.isEmpty()
            ? autoSaveReportName(reportFolder(QCoreApplication::applicationDirPath()), UNIT_NAME,
                                 UNIT_SERIAL)
            : options.reportFile;
    try {
        engine.SAVE_REPORT(reportFile);
    } catch (const std::exception& e) {
        notRun(QString::fromLocal8Bit(e.what()));
    }

    const QStringList lines = reportPrintLines(engine.reportHeader(), results);
    for (qsizetype index = 3; index < lines.size(); ++index)
        out << QString(lines[index]).remove(QRegularExpression(" +$")) << Qt::endl;
    std::int32_t errors = 0;
    for (std::int32_t row = 1; row < results.gridRowCount(); ++row)
        if (results.cells(RESULT_COL_COUNT - 1, row) == QLatin1String("Error!"))
            ++errors;
    out << (errors == 0 ? "PASSED" : "FAILED") << ": " << results.gridRowCount() - 1
        << " result rows, " << errors << " marked Error!; report " << reportFile << Qt::endl;
    return errors == 0 ? HEADLESS_PASSED : HEADLESS_FAILED;
}

} // namespace

void addHeadlessRunOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        RUN_TEST,
        "Run the test FILE.tst without a window against the source configured in TEZCON.cfg, "
        "print its results and exit: 0 when no result is marked Error!, 1 when one is, "
        "2 when the test could not be run.",
        "FILE.tst"));
    parser.addOption(QCommandLineOption(
        REPORT,
        "With --run-test: write the report to FILE.rpt (default: unit name, '-', serial "
        "number and .rpt in the report folder).",
        "FILE.rpt"));
    parser.addOption(QCommandLineOption(
        CONNECT_TIMEOUT,
        "With --run-test: seconds the source may take to answer its identification query "
        "(default 5).",
        "S", "5"));
}

bool isHeadlessRun(int argc, char** argv) {
    for (int index = 1; index < argc; ++index)
        if (std::strcmp(argv[index], "--run-test") == 0 ||
            std::strncmp(argv[index], "--run-test=", 11) == 0)
            return true;
    return false;
}

int runTestHeadless(const HeadlessOptions& options, QTextStream& out, QTextStream& err) {
    resetTestGlobals();
    try {
        return run(options, out, err);
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return HEADLESS_NOT_RUN;
    }
}

int headlessRunMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("TEZ Control");
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs a test of TEZ Control without a window.");
    parser.addHelpOption();
    addHeadlessRunOptions(parser);
    parser.process(app);

    HeadlessOptions options;
    options.settingsFile = locateSettingsFile();
    options.testFile = parser.value(RUN_TEST);
    options.reportFile = parser.value(REPORT);
    bool ok = false;
    options.connectTimeoutS = parser.value(CONNECT_TIMEOUT).toInt(&ok);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!ok || options.connectTimeoutS < 0) {
        err << "--connect-timeout takes a whole number of seconds" << Qt::endl;
        return HEADLESS_NOT_RUN;
    }
    return runTestHeadless(options, out, err);
}
