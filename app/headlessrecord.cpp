#include "headlessrecord.h"

#include "answerdecoder.h"
#include "comport.h"
#include "cp1252.h"
#include "csvrecorder.h"
#include "headlessrun.h"
#include "link.h"
#include "measurementsample.h"
#include "pollingcycle.h"
#include "readbackevents.h"
#include "recordtarget.h"
#include "seriallink.h"
#include "session.h"
#include "settingslocation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <utility>
#include <vector>

namespace {

const char* const RECORD = "record";
const char* const DURATION = "duration";
const char* const CONNECT_TIMEOUT = "connect-timeout";
const char* const MAX_GAP = "max-gap";
const char* const INTERVAL = "interval";
const char* const OVERWRITE = "overwrite";

// A lost port is looked for once a second, as the window's port watch does.
constexpr int PORT_WATCH_MS = 1000;

// Set from a signal handler, read by the poll tick: lock-free by the
// standard's guarantee for std::atomic<bool> on this platform.
std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) {
    requestRecordStop();
}

// The polling without a window: the same cycle, its answers read for the
// status, the layout, the measured values and the read-back's events. A lost
// link stops the cycle until the port can be opened again; the first answer
// after that is the link back.
class RecordPoller : public PollingLink {
public:
    RecordPoller(Session& session, CsvRecorder& recorder, const RecordOptions& options,
                 const QString& file, const Clock& clock, QTextStream& err)
        : cycle(session.identity), session_(session), recorder_(recorder), options_(options),
          file_(file), clock_(clock), err_(err) {}

    // Why the recording must end (the file failed, the gap is too long);
    // empty while all is well.
    QString failure;
    // The cycle ticks; false while the link is lost.
    bool polling = true;
    // Answers come; false from a loss until the first answer after it.
    bool up = true;
    std::int64_t lostAtMs = 0;

    void disconnectSource() override { linkLost(QStringLiteral("The source stopped answering")); }
    void sendQuery(const QByteArray& query) override {
        Link& link = session_.command();
        const std::int32_t slot = cycle.slot;
        const int generation = generation_;
        link.ask(
            query, &context_,
            [this, slot, generation](const LinkAnswer& a) {
                // An answer to a query from before a loss belongs to nothing.
                if (generation != generation_ || !polling)
                    return;
                if (a.outcome == LinkAnswer::Outcome::Lost) {
                    linkLost(QStringLiteral("The connection is lost"));
                    return;
                }
                // An answer that does not fit its slot is recorded nowhere.
                const bool fits =
                    a.answered() && answerFitsSlot(slot, trimAnswer(fromCp1252(a.line)));
                if (a.answered() && !fits)
                    stray(a.line, QStringLiteral("does not fit its query"));
                if (fits)
                    readAnswer(slot, a.line);
                if (slot == SLOT_STATUS)
                    cycle.statusAnswered(fits, *this);
            },
            PollingCycle::ANSWER_TIMEOUT_MS);
    }
    void sendCommand(const QByteArray& command) override { session_.command().send(command); }

    void readAnswer(std::int32_t slot, const QByteArray& line) {
        const QString c = trimAnswer(fromCp1252(line));
        if (!up)
            linkBack();
        for (const QString& text : events_.take(slot, c))
            event(text);
        if (slotReading(slot).kind == AnswerKind::Options) {
            session_.identity.options = c;
            cycle.setMeasurementLayout(decodeOptions(c, THREE_PHASE_MARKER).threePhase);
            if (!recorder_.recording())
                startFile();
        }
        if (collector_.take(slot, c, cycle.measurementEnd, clock_.nowUtc()) &&
            recorder_.recording() && !recorder_.append(collector_.sample()))
            fail(recorder_.error());
    }

    // A line that is no query's answer: logged with its time, used nowhere.
    void stray(const QByteArray& line, const QString& why) {
        err_ << timeText() << " stray line \"" << trimAnswer(fromCp1252(line)) << "\" (" << why
             << ") - not used" << Qt::endl;
    }
    void dropped(const QString& why) { err_ << timeText() << ' ' << why << Qt::endl; }

    // The link is gone (hung up, not answering, a failed write): polling
    // stops, the loss is an event, and the port is watched for.
    void linkLost(const QString& why) {
        if (!polling)
            return;
        polling = false;
        ++generation_;
        cycle.dropPendingCommands();
        collector_.clear();
        retryAtMs_ = clock_.monotonicMs() + PORT_WATCH_MS;
        if (!up)
            return;
        up = false;
        lostAtMs = clock_.monotonicMs();
        err_ << timeText() << ' ' << why << " - waiting for the link" << Qt::endl;
        event(QStringLiteral("link lost"));
    }

    // While lost: once a second, opens the port if it is closed and starts
    // the cycle again from the identification.
    void watchPort() {
        const std::int64_t now = clock_.monotonicMs();
        if (polling || now < retryAtMs_)
            return;
        retryAtMs_ = now + PORT_WATCH_MS;
        Link& link = session_.command();
        if (!link.isOpen() && !link.open())
            return;
        polling = true;
        cycle.statusMisses = 0;
        cycle.startConnection();
    }

    void fail(const QString& reason) {
        if (failure.isEmpty())
            failure = reason;
    }

    PollingCycle cycle;

private:
    QString timeText() const {
        return clock_.nowUtc().toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    }

    void linkBack() {
        up = true;
        err_ << timeText() << " link back after "
             << QString::number(static_cast<double>(clock_.monotonicMs() - lostAtMs) / 1000.0, 'f',
                                1)
             << " s" << Qt::endl;
        event(QStringLiteral("link back"));
    }

    void startFile() {
        recorder_.setIntervalMs(static_cast<qint64>(options_.intervalS) * 1000);
        if (!recorder_.start(file_, phasesPolled(cycle.measurementEnd),
                             clock_.nowUtc().toLocalTime(), options_.overwrite)) {
            fail(recorder_.error());
            return;
        }
        // Events from before the file had its header (its columns follow
        // the source's phases).
        for (const auto& [time, text] : std::exchange(earlyEvents_, {}))
            if (!recorder_.appendEvent(time, text))
                fail(recorder_.error());
    }

    void event(const QString& text) {
        const QDateTime now = clock_.nowUtc();
        if (!recorder_.recording()) {
            if (failure.isEmpty())
                earlyEvents_.emplace_back(now, text);
            return;
        }
        if (!recorder_.appendEvent(now, text))
            fail(recorder_.error());
    }

    Session& session_;
    CsvRecorder& recorder_;
    const RecordOptions& options_;
    QString file_;
    const Clock& clock_;
    QTextStream& err_;
    MeasurementCollector collector_;
    ReadBackEvents events_;
    std::vector<std::pair<QDateTime, QString>> earlyEvents_;
    std::int64_t retryAtMs_ = 0;
    // Counts the losses, so a late answer to an earlier query is dropped.
    int generation_ = 0;
    // Answers that come after the recording ended are dropped with it.
    QObject context_;
};

int record(const RecordOptions& options, QTextStream& out, QTextStream& err, const Clock& time) {
    // Before anything else: a FIFO would block the first write for ever,
    // and a device or folder is no place for rows.
    const QString problem = recordTargetProblem(options.file);
    if (!problem.isEmpty()) {
        err << problem << Qt::endl;
        return RECORD_FAILED;
    }
    const QString file = recordFileName(options.file, options.overwrite);
    if (file != options.file)
        out << options.file << " exists: recording to " << file << Qt::endl;

    Session session;
    const QString identity =
        connectSource(session, options.settingsFile, options.connectTimeoutS, err);
    out << "Connected: " << identity << Qt::endl;

    CsvRecorder recorder;
    RecordPoller poller(session, recorder, options, file, time, err);
    // Lines no query waited for are no answers.
    QObject::connect(&session.serial(), &Link::lineArrived, &session,
                     [&poller](const QByteArray& line) {
                         poller.stray(line, QStringLiteral("no query waiting"));
                     });
    QObject::connect(&session.serial(), &Link::lineDropped, &session,
                     [&poller](const QString& why) { poller.dropped(why); });
    QObject::connect(&session.serial(), &Link::hungUp, &session,
                     [&poller](const QString& why) { poller.linkLost(why); });
    QEventLoop loop;
    QTimer clock;
    clock.setInterval(60);
    clock.setTimerType(Qt::PreciseTimer);
    std::int64_t startMs = 0;
    std::int64_t lastTickMs = -1;
    const std::int64_t maxGapMs = static_cast<std::int64_t>(options.maxGapS) * 1000;
    QObject::connect(&clock, &QTimer::timeout, &loop, [&] {
        const std::int64_t now = time.monotonicMs();
        if (!poller.up && maxGapMs > 0 && now - poller.lostAtMs >= maxGapMs)
            poller.fail(QStringLiteral("The link was not back within %1 s (--max-gap)")
                            .arg(options.maxGapS));
        if (stopRequested.load() ||
            (options.durationS > 0 && now - startMs >= options.durationS * 1000LL) ||
            !poller.failure.isEmpty()) {
            loop.quit();
            return;
        }
        // A late tick restarts the timer from now rather than catching up.
        if (PollingCycle::tickLate(lastTickMs, now))
            clock.start();
        lastTickMs = now;
        if (!poller.polling) {
            poller.watchPort();
            return;
        }
        // A query is still under way or waits its turn: the slot waits.
        if (session.command().busy())
            return;
        try {
            poller.cycle.tick(poller);
        } catch (const std::exception& e) {
            poller.linkLost(QString::fromLocal8Bit(e.what()));
        }
    });
    poller.cycle.startConnection();
    startMs = time.monotonicMs();
    clock.start();
    loop.exec();

    const qint64 rows = recorder.rows() + recorder.events();
    recorder.stop();
    out << rows << " rows recorded to " << file << " (" << recorder.events() << " events)"
        << Qt::endl;
    if (!poller.failure.isEmpty()) {
        err << poller.failure << Qt::endl;
        return RECORD_FAILED;
    }
    return RECORD_DONE;
}

} // namespace

void requestRecordStop() {
    stopRequested.store(true);
}

void addRecordOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        RECORD,
        "Record the measured values to FILE.csv without a window, one row per measurement "
        "cycle and an event row for a lost or returned link, the output switched and a "
        "setpoint changed, against the source configured in TEZCON.cfg. A lost link is waited "
        "for. Ends after --duration seconds or on Ctrl-C/SIGTERM (exit 0); exit 2 when the "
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

int recordHeadless(const RecordOptions& options, QTextStream& out, QTextStream& err,
                   const Clock& clock) {
    stopRequested.store(false);
    try {
        return record(options, out, err, clock);
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return RECORD_FAILED;
    }
}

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
    if (!ignored.isEmpty())
        err << ignored << Qt::endl;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    return recordHeadless(options, out, err);
}
