#include "headlessrun.h"

#include "atomicfile.h"
#include "comport.h"
#include "conversions.h"
#include "endsignals.h"
#include "gpib32.h"
#include "gpiblink.h"
#include "gpibqueue.h"
#include "guard.h"
#include "headlessparts.h"
#include "historyrecorder.h"
#include "junitreport.h"
#include "link.h"
#include "runhistory.h"
#include "runsafety.h"
#include "safetyguard.h"
#include "seriallink.h"
#include "session.h"
#include "settings.h"
#include "settingslocation.h"
#include "sourcecontroller.h"
#include "station.h"
#include "stepduration.h"
#include "steplimits.h"
#include "stopwatch.h"
#include "testengine.h"
#include "testlink.h"
#include "testreport.h"
#include "textfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const RUN_TEST = "run-test";
const char* const REPORT = "report";
const char* const CONNECT_TIMEOUT = "connect-timeout";
const char* const JUNIT = "junit";
const char* const MAX_TIME = "max-time";
const char* const STATION = "station";

// Whole seconds that still fit a timer's milliseconds.
constexpr int MAX_RUN_TIME_S = 7 * 24 * 3600;

// True when A and B name one file: the same path, or one file reached
// through links or another path.
bool sameFile(const QString& a, const QString& b) {
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A report or JUnit file must not be a file the run reads or keeps.
void checkOutputs(const HeadlessOptions& options, const QString& reportFile) {
    const QString history = historyFileName();
    const struct {
        QString output;
        const char* what;
    } outputs[] = {{reportFile, "report"}, {options.junitFile, "JUnit report"}};
    for (const auto& output : outputs) {
        if (output.output.isEmpty())
            continue;
        const struct {
            QString file;
            const char* what;
        } kept[] = {
            {options.testFile, "the test file"},
            {history, "the run history"},
            {history + QStringLiteral("-wal"), "the run history"},
            {history + QStringLiteral("-shm"), "the run history"},
            {output.output == reportFile ? options.junitFile : QString(), "the JUnit report"}};
        for (const auto& file : kept)
            if (!file.file.isEmpty() && sameFile(output.output, file.file))
                notRun(
                    QStringLiteral("The %1 \"%2\" would replace %3")
                        .arg(QLatin1String(output.what), output.output, QLatin1String(file.what)));
    }
}

void loadSettings(Session& session, const QString& fileName, QTextStream& err) {
    // No settings anywhere is a fresh installation: the window starts with the
    // defaults too. A file that is there but cannot be read stops the run.
    if (!QFileInfo::exists(fileName))
        err << QStringLiteral("Settings file \"%1\" not found: using the defaults").arg(fileName)
            << Qt::endl;
    try {
        // What the window would show in a message box: a port out of range.
        const QString note = session.loadSettings(fileName);
        if (!note.isEmpty())
            err << note << Qt::endl;
    } catch (const std::exception& e) {
        notRun(QStringLiteral("Settings file \"%1\" cannot be read: %2")
                   .arg(fileName, QString::fromLocal8Bit(e.what())));
    }
}

// The source is on GPIB by the settings file, which a trial of the GPIB
// substitute leaves so for the next run: the message names the file.
QString noGpibLibrary(const QString& settingsFile) {
    return QStringLiteral("GPIB is configured in %1, but no usable GPIB driver library was found "
                          "(choose the serial link under Setup > I/O Config, or set "
                          "TEZ_GPIB_LIBRARY)")
        .arg(settingsFile);
}

// Why the run should stop now; empty: it goes on.
QString stopRequest(const QDeadlineTimer& deadline, int maxTimeS) {
    if (const int signal = EndSignals::last())
        return QStringLiteral("stopped by %1").arg(EndSignals::name(signal));
    if (maxTimeS > 0 && deadline.hasExpired())
        return QStringLiteral("time limit of %1 s reached").arg(maxTimeS);
    return QString();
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

// Opens the configured link; nothing is sent yet.
void openLink(Session& session, int connectTimeoutS) {
    const int timeoutMs = std::max(connectTimeoutS, 0) * 1000;
    Link& link = session.command();
    QString why;
    // A network port connects in the background: waited for within the
    // connect time, as a device that may yet come.
    const auto settled = [&] { return link.open(&why) || !link.waitingHelps(); };
    if (!settled())
        waitFor(settled, timeoutMs);
    if (!link.isOpen())
        notRun("Cannot open port " + link.name() + ": " + why);
}

// Starts the guard on the open link where the run wants one and waits until
// it has answered ready: no byte goes to the source before.
void armGuard(RunSafety& safety, const QString& program, int maxTimeS,
              const QDeadlineTimer& deadline) {
    bool done = false;
    QString why;
    safety.armGuard(
        program, [&done] { done = true; },
        [&](const QString& reason) {
            done = true;
            why = reason;
        });
    waitFor([&] { return done || !stopRequest(deadline, maxTimeS).isEmpty(); },
            SafetyGuard::READY_TIMEOUT_MS + 1000);
    if (!done) {
        safety.disarmGuard();
        notRun(
            QStringLiteral("Starting the guard process: %1").arg(stopRequest(deadline, maxTimeS)));
    }
    if (!why.isEmpty())
        notRun(QStringLiteral("The guard process cannot be started: %1 (a station file with "
                              "[SafeState] Guard=false runs without it)")
                   .arg(why));
}

// Asks the source on the open link who it is.
QString identify(Session& session, int connectTimeoutS, int maxTimeS,
                 const QDeadlineTimer& deadline) {
    const int timeoutMs = std::max(connectTimeoutS, 0) * 1000;
    Link& link = session.command();
    bool done = false;
    QByteArray identity;
    QObject context;
    link.ask(
        "*IDN?\n", &context,
        [&](const LinkAnswer& answer) {
            done = true;
            identity = answer.line;
        },
        timeoutMs > 0 ? timeoutMs : 1);
    waitFor([&] { return done || !stopRequest(deadline, maxTimeS).isEmpty(); }, timeoutMs + 1000);
    const QString stop = stopRequest(deadline, maxTimeS);
    if (!stop.isEmpty() && !done)
        notRun(QStringLiteral("Connecting: %1").arg(stop));
    if (identity.trimmed().isEmpty()) {
        if (!session.commandIsSerial() && session.gpib().device().handle() <= 0)
            notRun(QStringLiteral("The GPIB device could not be opened"));
        if (!session.commandIsSerial())
            notRun(QStringLiteral("The source on GPIB did not answer"));
        notRun(QStringLiteral("The source on COM%1 did not answer within %2 s")
                   .arg(session.settings.port)
                   .arg(connectTimeoutS));
    }
    return QString::fromLatin1(identity.trimmed());
}

// The station file named, else the per-user one (none there: no limits).
StationSettings loadStation(const QString& named) {
    const QString file = named.isEmpty() ? defaultStationFile() : named;
    if (!named.isEmpty() && !QFileInfo::exists(file))
        notRun(QStringLiteral("Station file \"%1\" not found").arg(file));
    QString error;
    StationSettings station = loadStationSettings(file, &error);
    if (!error.isEmpty())
        notRun(QStringLiteral("Station file refused: %1").arg(error));
    return station;
}

// Waits for a safe state left pending by a lost link as long as the source
// may take to answer at the start (--connect-timeout); gives up then or at a
// further signal.
void waitForSafeState(RunSafety& safety, int waitS) {
    const int signalBefore = EndSignals::last();
    waitFor([&] { return !safety.pending() || EndSignals::last() != signalBefore; }, waitS * 1000);
    if (EndSignals::last() != signalBefore)
        safety.giveUp(QStringLiteral("given up at a signal"));
    else
        safety.giveUp(QStringLiteral("the link did not come back within %1 s").arg(waitS));
}

// Runs the engine on a 100 ms clock until the test ends or is stopped.
// True when the connection was lost.
bool runEngine(TestEngine& engine, HeadlessView& view, SessionTestLink& link, const Clock& time,
               const HeadlessOptions& options, const QDeadlineTimer& deadline,
               EndSignals& stopSignals) {
    bool lost = false;
    link.watch([&engine](const QByteArray& line) { engine.strayArrived(line); },
               [&](const QString& reason) {
                   lost = true;
                   engine.stopRun(reason);
               },
               [&engine](const QString& reason) { engine.stopRun(reason); });

    QEventLoop loop;
    const auto tick = [&] {
        const QString stop = stopRequest(deadline, options.maxTimeS);
        if (!stop.isEmpty())
            engine.stopRun(stop);
        if (headlessTick(engine, view, lost))
            loop.quit();
    };
    RunClock clock(time, tick);
    view.clock = &clock;
    // A signal or the time limit stops the run the moment it comes, not at
    // the next tick: the safe state goes at once.
    stopSignals.onSignal = [&tick](int) { tick(); };
    QTimer timeLimit;
    timeLimit.setSingleShot(true);
    timeLimit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeLimit, &QTimer::timeout, &loop, tick);
    if (options.maxTimeS > 0)
        timeLimit.start(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
    engine.start();
    clock.start();
    loop.exec();
    stopSignals.onSignal = nullptr;
    view.clock = nullptr;
    link.watch({}, {});
    return lost;
}

int run(const HeadlessOptions& options, QTextStream& out, QTextStream& err) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QDeadlineTimer deadline(options.maxTimeS > 0 ? qint64(options.maxTimeS) * 1000 : 0);
    // Everything that can fail before the unit is touched.
    TestHeader header;
    CellTable steps = loadTest(options.testFile, header, err);
    Session session;
    // Diagnostic lines (GPIB status, late answers) go to the runner's stderr.
    QObject::connect(&session, &Session::diagnostic, &session,
                     [&err](const QString& line) { err << line << Qt::endl; });
    loadSettings(session, options.settingsFile, err);
    session.station = loadStation(options.stationFile);
    const QStringList refusals = stepLimitRefusals(steps, session);
    if (!refusals.isEmpty())
        notRun(QStringLiteral("Test file \"%1\" refused by the station's limits:\n%2")
                   .arg(options.testFile, refusals.join(QLatin1Char('\n'))));
    const QString reportFile =
        options.reportFile.isEmpty()
            ? unusedReportName(autoSaveReportName(reportFolder(), header.unit, header.serial))
            : options.reportFile;
    checkOutputs(options, reportFile);
    checkWritable(reportFile, "report");
    if (!options.junitFile.isEmpty())
        checkWritable(options.junitFile, "JUnit report");
    if (!session.commandIsSerial() || hasGpibSteps(steps)) {
        if (!session.probeGpib(true))
            notRun(session.commandIsSerial()
                       ? QStringLiteral("The test needs GPIB, but no usable GPIB driver library "
                                        "was found")
                       : noGpibLibrary(options.settingsFile));
    }

    // SIGINT, SIGTERM and SIGHUP (the terminal closed) stop the run with its
    // safe state, report, JUnit file and history.
    EndSignals stopSignals;
    // Over a serial link the guard holds the port, and has answered, before
    // the first byte goes to the source.
    RunSafety safety(session);
    safety.log = [&err](const QString& line) { err << line << Qt::endl; };
    openLink(session, options.connectTimeoutS);
    armGuard(safety, options.guardProgram, options.maxTimeS, deadline);
    const QString identity = identify(session, options.connectTimeoutS, options.maxTimeS, deadline);
    out << "Connected: " << identity << Qt::endl;

    // The run goes on whatever happens to its history; the failure is said
    // loudly at once and again in the summary.
    HistoryRecorder history(historyPlace(session.station));
    history.testFile = options.testFile;
    history.identification = identity;
    history.station = stationName(session.station);
    history.closeAtEnd = false;
    history.onFailure = [&err](const QString& why) {
        err << "HISTORY NOT UPDATED: " << why << Qt::endl;
    };

    CellTable results(RESULT_COL_COUNT, 1);
    writeResultTitles(results);
    HeadlessView view(header, err);
    // The source's lines go through a controller's queue, and the GPIB
    // steps on the session's queue, as in the window.
    SourceModel model;
    SourceController controller(session, model);
    SessionTestLink link(controller);
    const std::unique_ptr<TestClock> clock = testClockOn(session.clock());
    TestEngine engine(steps, results, view, link, *clock);
    link.setNextObserver(&history);
    engine.setRunObserver(&link);
    safety.attach(engine);
    view.engine = &engine;
    engine.resetRunState();
    const bool lost =
        runEngine(engine, view, link, session.clock(), options, deadline, stopSignals);
    if (safety.pending())
        waitForSafeState(safety, std::max(options.connectTimeoutS, 1));
    safety.disarmGuard();
    // Leave the source as the window leaves it when it closes (GPIB: cleared,
    // local), and wait for the calls still queued (a step cut short by a
    // stop); each is bounded by the driver's time-out.
    session.command().release();
    const GpibQueue& queue = session.gpibQueue();
    waitFor([&queue] { return queue.pending() == 0; }, 120000);

    int verdict = engine.failedResults() == 0 ? HEADLESS_PASSED : HEADLESS_FAILED;
    if (!engine.stopReason().isEmpty()) {
        verdict = HEADLESS_NOT_RUN;
        if (lost)
            err << "connection lost at step " << engine.stoppedAtStep() << ": "
                << engine.stopReason() << Qt::endl;
        else
            err << engine.stopReason() << " at step " << engine.stoppedAtStep() << Qt::endl;
    }
    QString reportError;
    QString reportWritten = reportFile;
    try {
        reportWritten = engine.saveNewReport(reportFile);
        if (!options.junitFile.isEmpty())
            writeJunitReport(options.junitFile, QFileInfo(options.testFile).completeBaseName(),
                             engine.reportHeader(), results, engine.hiddenFailures(),
                             static_cast<double>(elapsed.elapsed()) / 1000.0,
                             stationName(session.station));
    } catch (const std::exception& e) {
        reportError = QString::fromLocal8Bit(e.what());
        err << reportError << Qt::endl;
        verdict = HEADLESS_NOT_RUN;
    }
    {
        RunEnd outcome = runOutcome(engine.failedResults(), engine.stopReason());
        if (!reportError.isEmpty() && outcome.exitCode != HEADLESS_NOT_RUN)
            outcome = runOutcome(0, reportError);
        history.closeRun(outcome.verdict, outcome.reason, verdict);
    }
    // On disk, and on the server when it answers within its time-outs.
    history.flush();

    const QStringList lines = reportPrintLines(engine.reportHeader(), results);
    for (qsizetype index = 3; index < lines.size(); ++index)
        out << QString(lines[index]).remove(QRegularExpression(" +$")) << Qt::endl;
    for (const QString& hidden : engine.hiddenFailures())
        out << "Hidden failure: step " << hidden << Qt::endl;
    // Each stray also has its own result row marked "Error!" in the report.
    for (const QString& stray : engine.strays())
        out << "Stray line, not used: " << stray << Qt::endl;
    const char* const verdictText[] = {"PASSED", "FAILED", "NOT COMPLETED"};
    out << verdictText[verdict] << ": " << results.gridRowCount() - 1 << " result rows, "
        << engine.failedResults() << " marked Error!";
    if (!engine.hiddenFailures().isEmpty())
        out << " (" << engine.hiddenFailures().size() << " hidden)";
    out << "; report " << reportWritten << Qt::endl;
    if (history.failed())
        out << "HISTORY NOT UPDATED: this run is not in " << historyFileName() << Qt::endl;
    else
        out << "History: run " << history.runId() << " in " << historyFileName() << Qt::endl;
    if (history.hasServer() && !history.failed())
        out << (history.sent() ? QStringLiteral("History server: the run is on it")
                               : QStringLiteral("History server: the run waits in the outbox (%1); "
                                                "it is sent when the server answers again")
                                     .arg(history.serverProblem()))
            << Qt::endl;
    return verdict;
}

} // namespace

QString connectSource(Session& session, const QString& settingsFile, int connectTimeoutS,
                      QTextStream& err) {
    loadSettings(session, settingsFile, err);
    if (!session.commandIsSerial() && !session.probeGpib(true))
        notRun(noGpibLibrary(settingsFile));
    openLink(session, connectTimeoutS);
    return identify(session, connectTimeoutS, 0, QDeadlineTimer(QDeadlineTimer::Forever));
}

bool secondsOption(const QCommandLineParser& parser, const char* name, int lowest, int highest,
                   int& value, QString& error) {
    bool ok = false;
    const QString text = parser.value(QLatin1String(name));
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < lowest || number > highest) {
        error = QStringLiteral("--%1 takes a whole number of seconds from %2 to %3, not '%4'")
                    .arg(QLatin1String(name))
                    .arg(lowest)
                    .arg(highest)
                    .arg(text);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

void addHeadlessRunOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        RUN_TEST,
        "Run the test FILE.tst without a window against the source configured in TEZCON.cfg, "
        "print its results and exit: 0 when every result passed, 1 when a result is marked "
        "Error! (hidden results and unanswered queries count), 2 when the test could not be "
        "run or was cut short (lost connection, --max-time, Ctrl-C, SIGTERM, SIGHUP, report "
        "not written) and for every command-line error.",
        "FILE.tst"));
    parser.addOption(QCommandLineOption(
        REPORT,
        "With --run-test: write the report to FILE.rpt (default: unit name, '-', serial "
        "number and .rpt in the report folder; '_1', '_2', ... is added rather than "
        "overwriting a report).",
        "FILE.rpt"));
    parser.addOption(QCommandLineOption(
        JUNIT, "With --run-test: also write the results as a JUnit XML report to FILE.xml.",
        "FILE.xml"));
    parser.addOption(QCommandLineOption(
        CONNECT_TIMEOUT,
        QStringLiteral("With --run-test or --record: seconds (1 to %1) the source may take "
                       "to answer its identification query (default 5).")
            .arg(MAX_CONNECT_TIMEOUT_S),
        "S", "5"));
    parser.addOption(QCommandLineOption(
        MAX_TIME,
        QStringLiteral("With --run-test: stop a run that takes longer than S seconds (1 to %1), "
                       "write the report so far and exit 2 (default: no limit).")
            .arg(MAX_RUN_TIME_S),
        "S"));
    parser.addOption(QCommandLineOption(
        STATION,
        "With --run-test: the station file with the limits and the safe state (default: "
        "$XDG_CONFIG_HOME/tez-control/station.ini, none there meaning no limits). A file that "
        "cannot be loaded refuses the run. With --yield: the name of the station whose runs "
        "alone count.",
        "FILE"));
}

bool headlessOptionsFrom(const QCommandLineParser& parser, HeadlessOptions& options,
                         QString& error) {
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("Unexpected argument '%1'").arg(parser.positionalArguments().first());
        return false;
    }
    const auto seconds = [&](const char* name, int highest, int& value) {
        return secondsOption(parser, name, 1, highest, value, error);
    };
    options.testFile = parser.value(RUN_TEST);
    options.reportFile = parser.value(REPORT);
    options.junitFile = parser.value(JUNIT);
    options.stationFile = parser.value(STATION);
    if (parser.isSet(STATION) && options.stationFile.isEmpty()) {
        error = QStringLiteral("--station needs a file name");
        return false;
    }
    if (!seconds(CONNECT_TIMEOUT, MAX_CONNECT_TIMEOUT_S, options.connectTimeoutS))
        return false;
    options.maxTimeS = 0;
    return !parser.isSet(MAX_TIME) || seconds(MAX_TIME, MAX_RUN_TIME_S, options.maxTimeS);
}

int runTestHeadless(const HeadlessOptions& options, QTextStream& out, QTextStream& err) {
    int result = HEADLESS_NOT_RUN;
    try {
        result = run(options, out, err);
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
    }
    return result;
}

int headlessRunMain(int argc, char** argv, const QCommandLineParser& parser) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    HeadlessOptions options;
    QString ignored;
    options.settingsFile = settingsFileFor(QDir::currentPath(), &ignored);
    QString error;
    if (!headlessOptionsFrom(parser, options, error)) {
        err << error << Qt::endl << Qt::endl << parser.helpText();
        return HEADLESS_NOT_RUN;
    }
    if (!ignored.isEmpty())
        err << ignored << Qt::endl;
    return runTestHeadless(options, out, err);
}
