/*
 * Runs a recording in a console process: the options are read from the parser, the source is
 * connected, and an event loop then turns while signals of the model and the controller write rows
 * and events. The recorder keeps the text of its first failure; due() ends the loop on it and
 * finish() turns it into the exit code. takeTarget() has to come before start() or attach(),
 * because it settles the file name, and the file itself is created later, when the model first
 * reports its options or a completed cycle.
 */
#include "headlessrecord.h"

#include "endsignals.h"
#include "headlessrun.h"
#include "recordtarget.h"
#include "session.h"
#include "settingslocation.h"
#include "sourcecontroller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

const char* const RECORD = "record";
const char* const DURATION = "duration";
const char* const CONNECT_TIMEOUT = "connect-timeout";
const char* const MAX_GAP = "max-gap";
const char* const INTERVAL = "interval";
const char* const OVERWRITE = "overwrite";

// How often the recording looks whether it is to end by itself (--max-gap);
// a signal and --duration end it at once, so the recording adds no wake-up
// of its own beside the polling's.
constexpr int CHECK_MS = 1000;

// Sets up one run, waits in the event loop and returns the exit code. Exceptions are not handled
// here but in recordHeadless().
int record(const RecordOptions& options, QTextStream& out, QTextStream& err, const Clock& time) {
    // From the start: Ctrl-C or SIGTERM while the source is still being
    // connected ends the recording as soon as it could begin.
    EndSignals ends;
    Session session(time, {});
    HeadlessRecorder recording(options, out, err);
    // Before anything else: a FIFO would block the first write for ever,
    // and a device or folder is no place for rows.
    if (!recording.takeTarget())
        return RECORD_FAILED;
    const QString identity =
        connectSource(session, options.settingsFile, options.connectTimeoutS, err);
    out << "Connected: " << identity << Qt::endl;

    SourceModel model;
    SourceController controller(session, model);
    recording.start(controller);
    QEventLoop loop;
    ends.onSignal = [&loop](int) { loop.quit(); };
    // Shared by the periodic check and the duration timer. Calling due() also notes a link gap
    // that has grown too long, so the loop must keep asking while the link is down.
    const auto endIfDue = [&] {
        if (recording.due())
            loop.quit();
    };
    QTimer check;
    check.setInterval(CHECK_MS);
    QObject::connect(&check, &QTimer::timeout, &loop, endIfDue);
    check.start();
    // The periodic check alone could end the run up to a second late. Should this timer fire
    // before the recorder's clock has reached the duration, the next check ends the loop instead.
    if (options.durationS > 0)
        QTimer::singleShot(std::chrono::seconds(options.durationS), Qt::PreciseTimer, &loop,
                           endIfDue);
    // A quit() before exec() has no effect, so a signal that came during the connecting would be
    // lost in the loop; it is looked up here and the loop skipped. finish() still runs and gives
    // the exit code.
    if (EndSignals::last() == 0)
        loop.exec();
    return recording.finish();
}

} // namespace

// The options and both streams are held by reference, so they must outlive the recorder.
HeadlessRecorder::HeadlessRecorder(const RecordOptions& options, QTextStream& out, QTextStream& err)
    : options_(options), out_(out), err_(err) {}

HeadlessRecorder::~HeadlessRecorder() = default;

bool HeadlessRecorder::takeTarget() {
    const QString problem = recordTargetProblem(options_.file);
    if (!problem.isEmpty()) {
        err_ << problem << Qt::endl;
        return false;
    }
    // This name, not the one in the options, is used for the file and the closing message; the two
    // differ when an existing file is to be kept.
    file_ = recordFileName(options_.file, options_.overwrite);
    if (file_ != options_.file)
        out_ << options_.file << " exists: recording to " << file_ << Qt::endl;
    return true;
}

// Attaches first, so that signals sent while the controller connects are already heard.
void HeadlessRecorder::start(SourceController& controller) {
    attach(controller);
    controller.connectSource();
}

// Wires the signals to the recorder with context_ as the receiver, so the connections end with it.
// The duration counts from the end of this method.
void HeadlessRecorder::attach(SourceController& controller) {
    controller_ = &controller;
    const SourceModel& model = controller.model();
    clock_ = &controller.clock();
    // A silent source is waited for as an unplugged one is.
    controller.setReconnectAfterSilence(true);
    // One of the two places that can create the file; startFile() makes repeated calls harmless.
    QObject::connect(&model, &SourceModel::optionsChanged, &context_, [this] { startFile(); });
    QObject::connect(&model, &SourceModel::cycleCompleted, &context_,
                     [this](const MeasurementSample& sample) {
                         // The file's columns follow the source's phases.
                         startFile();
                         // After a failed append the recorder is no longer recording, so later
                         // cycles pass by here while due() ends the run.
                         if (recorder_.recording() && !recorder_.append(sample))
                             fail(recorder_.error());
                     });
    QObject::connect(&model, &SourceModel::valueChanged, &context_, [this, &model](ValueRef ref) {
        // take() returns a list, so one changed value can lead to several event rows or to none.
        for (const QString& text : events_.take(model, ref))
            event(text);
    });
    QObject::connect(
        &controller, &SourceController::strayLine, &context_,
        [this](const QString& text) { err_ << timeText() << ' ' << text << Qt::endl; });
    QObject::connect(&controller, &SourceController::linkLost, &context_,
                     [this](const QString& why) {
                         // The gap that due() measures starts here.
                         lostAtMs_ = clock_->monotonicMs();
                         up_ = false;
                         err_ << timeText() << ' ' << why << " - waiting for the link" << Qt::endl;
                         event(QStringLiteral("link lost"));
                     });
    QObject::connect(&controller, &SourceController::linkBack, &context_, [this](double seconds) {
        up_ = true;
        err_ << timeText() << " link back after " << QString::number(seconds, 'f', 1) << " s"
             << Qt::endl;
        event(QStringLiteral("link back"));
    });
    startMs_ = clock_->monotonicMs();
}

// Tells whether to end, and also records the failure when the link has been away too long. With a
// maximum gap of 5 s and a link lost at 12000 ms, the call at 17000 ms or later fails the run; a
// gap of 0 skips the test.
bool HeadlessRecorder::due() {
    const std::int64_t now = clock_->monotonicMs();
    // Widened before the multiplication: 31622400 s, the longest option allowed, is 31622400000 ms
    // and does not fit 32 bits.
    const std::int64_t maxGapMs = static_cast<std::int64_t>(options_.maxGapS) * 1000;
    if (!up_ && maxGapMs > 0 && now - lostAtMs_ >= maxGapMs)
        fail(QStringLiteral("The link was not back within %1 s (--max-gap)").arg(options_.maxGapS));
    return (options_.durationS > 0 && now - startMs_ >= options_.durationS * 1000LL) ||
           !failure_.isEmpty();
}

// Works without a controller too, as when neither start() nor attach() was called; then there is
// no link reason and no test for an empty recording.
int HeadlessRecorder::finish(bool disconnectSource) {
    // Why the link is as it is, before the disconnect forgets it.
    const QString linkReason = controller_ ? controller_->model().linkReason() : QString();
    if (controller_ && disconnectSource)
        controller_->disconnectSource();
    // The printed total includes the events: 120 measurements and 3 events read as 123 rows (3
    // events).
    const qint64 rows = recorder_.rows() + recorder_.events();
    const qint64 measurements = recorder_.rows();
    recorder_.stop();
    out_ << rows << " rows recorded to " << file_ << " (" << recorder_.events() << " events)"
         << Qt::endl;
    // An earlier failure is kept, since it explains the missing rows better than this general
    // text.
    if (failure_.isEmpty() && measurements == 0 && controller_) {
        // A recording without a single measurement is no recording, whatever
        // ended it: the station must not take it for one.
        const QString& reason = linkReason;
        const double seconds = static_cast<double>(clock_->monotonicMs() - startMs_) / 1000.0;
        failure_ = QStringLiteral("No measurement row was recorded in %1 s: %2")
                       .arg(QString::number(seconds, 'f', 1),
                            reason.isEmpty() ? QStringLiteral("the source completed no "
                                                              "measurement cycle")
                                             : reason);
    }
    if (!failure_.isEmpty()) {
        err_ << failure_ << Qt::endl;
        return RECORD_FAILED;
    }
    return RECORD_DONE;
}

QString HeadlessRecorder::timeText() const {
    return clock_->nowUtc().toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The first reason wins; what follows from it, such as another failed write, does not replace it.
void HeadlessRecorder::fail(const QString& reason) {
    if (failure_.isEmpty())
        failure_ = reason;
}

// Creates the file once the number of phases is known. It is tried a single time per recorder:
// without fileTried_, each new cycle would repeat a failed start, or reopen a file whose writing
// had stopped and, with overwrite set, empty it.
void HeadlessRecorder::startFile() {
    if (recorder_.recording() || fileTried_)
        return;
    fileTried_ = true;
    recorder_.setIntervalMs(static_cast<qint64>(options_.intervalS) * 1000);
    if (!recorder_.start(file_, controller_->model().phases(), clock_->nowUtc().toLocalTime(),
                         options_.overwrite)) {
        fail(recorder_.error());
        return;
    }
    // Events from before the file had its header (its columns follow the
    // source's phases).
    for (const auto& [time, text] : std::exchange(earlyEvents_, {}))
        if (!recorder_.appendEvent(time, text))
            fail(recorder_.error());
}

// Before the file exists, events wait in earlyEvents_ for startFile(). Once the file was tried and
// is not recording, or a failure is noted, they are dropped, because no file will take them.
void HeadlessRecorder::event(const QString& text) {
    const QDateTime now = clock_->nowUtc();
    if (!recorder_.recording()) {
        if (failure_.isEmpty() && !fileTried_)
            earlyEvents_.emplace_back(now, text);
        return;
    }
    if (!recorder_.appendEvent(now, text))
        fail(recorder_.error());
}

// The number options default to 0, which switches off the limit each one stands for. The ranges in
// the help texts come from the same constants that recordOptionsFrom() checks against.
void addRecordOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        RECORD,
        "Record the measured values to FILE.csv without a window, one row per measurement "
        "cycle and an event row for a lost or returned link, the output switched and a "
        "setpoint changed, against the source configured in TEZCON.cfg. A lost link is waited "
        "for. Ends after --duration seconds or on Ctrl-C/SIGTERM/SIGHUP (exit 0); exit 2 when the "
        "file cannot be written, is no regular file, or the link is not back within --max-gap "
        "(rows kept). An existing file gets '_1', '_2', ... unless --overwrite.",
        "FILE.csv"));
    parser.addOption(QCommandLineOption(
        DURATION,
        QStringLiteral("With --record: stop after S seconds (0 to %1; default 0: until stopped).")
            .arg(MAX_RECORD_DURATION_S),
        "S", "0"));
    parser.addOption(QCommandLineOption(
        INTERVAL,
        QStringLiteral("With --record: at most one measurement row per S seconds, the latest "
                       "cycle's (0 to %1; default 0: every cycle). Events are always written.")
            .arg(MAX_RECORD_INTERVAL_S),
        "S", "0"));
    parser.addOption(QCommandLineOption(
        MAX_GAP,
        QStringLiteral("With --record: end with exit 2 when a lost link is not back within S "
                       "seconds (0 to %1; default 0: wait for ever).")
            .arg(MAX_RECORD_DURATION_S),
        "S", "0"));
    parser.addOption(QCommandLineOption(
        OVERWRITE, "With --record: replace an existing FILE.csv instead of adding '_1', '_2'."));
}

// The locals of record() are already destroyed when the exception's text is printed, so the
// controller and the file are gone by then.
int recordHeadless(const RecordOptions& options, QTextStream& out, QTextStream& err,
                   const Clock& clock) {
    try {
        return record(options, out, err, clock);
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return RECORD_FAILED;
    }
}

// Fills the options as it goes, so after false they may be partly set and should not be used.
bool recordOptionsFrom(const QCommandLineParser& parser, RecordOptions& options, QString& error) {
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("Unexpected argument '%1'").arg(parser.positionalArguments().first());
        return false;
    }
    options.file = parser.value(RECORD);
    if (options.file.isEmpty()) {
        error = QStringLiteral("--record needs a file name");
        return false;
    }
    options.overwrite = parser.isSet(OVERWRITE);
    // The chain stops at the first bad value, so the error text belongs to that one. The connect
    // timeout starts at 1, whereas 0 is a valid choice for the others.
    return secondsOption(parser, DURATION, 0, MAX_RECORD_DURATION_S, options.durationS, error) &&
           secondsOption(parser, INTERVAL, 0, MAX_RECORD_INTERVAL_S, options.intervalS, error) &&
           secondsOption(parser, MAX_GAP, 0, MAX_RECORD_DURATION_S, options.maxGapS, error) &&
           secondsOption(parser, CONNECT_TIMEOUT, 1, MAX_CONNECT_TIMEOUT_S, options.connectTimeoutS,
                         error);
}

int headlessRecordMain(int argc, char** argv, const QCommandLineParser& parser) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    RecordOptions options;
    QString ignored;
    options.settingsFile = settingsFileFor(QDir::currentPath(), &ignored);
    QString error;
    if (!recordOptionsFrom(parser, options, error)) {
        err << error << Qt::endl << Qt::endl << parser.helpText();
        return RECORD_FAILED;
    }
    // Printed after the options have passed, so a usage error stands alone with the help text.
    if (!ignored.isEmpty())
        err << ignored << Qt::endl;
    return recordHeadless(options, out, err);
}
