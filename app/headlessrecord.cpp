#include "headlessrecord.h"

#include "answerdecoder.h"
#include "comport.h"
#include "cp1252.h"
#include "csvrecorder.h"
#include "headlessrun.h"
#include "link.h"
#include "measurementsample.h"
#include "pollingcycle.h"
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

namespace {

const char* const RECORD = "record";
const char* const DURATION = "duration";
const char* const CONNECT_TIMEOUT = "connect-timeout";

// Set from a signal handler, read by the poll tick: lock-free by the
// standard's guarantee for std::atomic<bool> on this platform.
std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) {
    requestRecordStop();
}

// The polling without a window: the same cycle, its answers read for the
// status, the layout and the measured values only.
class RecordPoller : public PollingLink {
public:
    RecordPoller(Session& session, CsvRecorder& recorder, const QString& file, const Clock& clock,
                 QTextStream& err)
        : cycle(session.identity), session_(session), recorder_(recorder), file_(file),
          clock_(clock), err_(err) {}

    // Why the recording ended early; empty while all is well.
    QString failure;

    void disconnectSource() override {
        fail(QStringLiteral("The source stopped answering; the connection is lost"));
    }
    void sendQuery(const QByteArray& query) override {
        Link& link = session_.command();
        const std::int32_t slot = cycle.slot;
        link.ask(
            query, &context_,
            [this, slot](const LinkAnswer& a) {
                if (a.outcome == LinkAnswer::Outcome::Lost) {
                    fail(QStringLiteral("The connection is lost"));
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
        switch (slotReading(slot).kind) {
        case AnswerKind::Options:
            session_.identity.options = c;
            cycle.setMeasurementLayout(decodeOptions(c, THREE_PHASE_MARKER).threePhase);
            if (!recorder_.recording() &&
                !recorder_.start(file_, phasesPolled(cycle.measurementEnd),
                                 clock_.nowUtc().toLocalTime()))
                fail(recorder_.error());
            break;
        default:
            break;
        }
        if (collector_.take(slot, c, cycle.measurementEnd, clock_.nowUtc()) &&
            recorder_.recording() && !recorder_.append(collector_.sample()))
            fail(recorder_.error());
    }

    // A line that is no query's answer: logged with its time, used nowhere.
    void stray(const QByteArray& line, const QString& why) {
        err_ << clock_.nowUtc().toLocalTime().toString("HH:mm:ss.zzz") << " stray line \""
             << trimAnswer(fromCp1252(line)) << "\" (" << why << ") - not used" << Qt::endl;
    }

    void fail(const QString& reason) {
        if (failure.isEmpty())
            failure = reason;
    }

    PollingCycle cycle;

private:
    Session& session_;
    CsvRecorder& recorder_;
    QString file_;
    const Clock& clock_;
    QTextStream& err_;
    MeasurementCollector collector_;
    // Answers that come after the recording ended are dropped with it.
    QObject context_;
};

int record(const RecordOptions& options, QTextStream& out, QTextStream& err, const Clock& time) {
    Session session;
    const QString identity =
        connectSource(session, options.settingsFile, options.connectTimeoutS, err);
    out << "Connected: " << identity << Qt::endl;

    CsvRecorder recorder;
    RecordPoller poller(session, recorder, options.file, time, err);
    // Lines no query waited for are no answers.
    QObject::connect(&session.serial(), &Link::lineArrived, &session,
                     [&poller](const QByteArray& line) {
                         poller.stray(line, QStringLiteral("no query waiting"));
                     });
    QObject::connect(&session.serial(), &Link::hungUp, &session, [&poller] {
        poller.fail(QStringLiteral("The port hung up; the connection is lost"));
    });
    QEventLoop loop;
    QTimer clock;
    clock.setInterval(60);
    clock.setTimerType(Qt::PreciseTimer);
    std::int64_t startMs = 0;
    std::int64_t lastTickMs = -1;
    QObject::connect(&clock, &QTimer::timeout, &loop, [&] {
        if (stopRequested.load() ||
            (options.durationS > 0 && time.monotonicMs() - startMs >= options.durationS * 1000LL) ||
            !poller.failure.isEmpty()) {
            loop.quit();
            return;
        }
        // A late tick restarts the timer from now rather than catching up.
        const std::int64_t now = time.monotonicMs();
        if (PollingCycle::tickLate(lastTickMs, now))
            clock.start();
        lastTickMs = now;
        // A query is still under way or waits its turn: the slot waits.
        if (session.command().busy())
            return;
        try {
            poller.cycle.tick(poller);
        } catch (const std::exception& e) {
            poller.fail(QString::fromLocal8Bit(e.what()));
        }
    });
    poller.cycle.startConnection();
    startMs = time.monotonicMs();
    clock.start();
    loop.exec();

    const qint64 rows = recorder.rows();
    recorder.stop();
    out << rows << " rows recorded to " << options.file << Qt::endl;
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
        "cycle, against the source configured in TEZCON.cfg. Ends after --duration seconds or on "
        "Ctrl-C/SIGTERM (exit 0), or when the connection is lost (exit 2, rows kept).",
        "FILE.csv"));
    parser.addOption(QCommandLineOption(
        DURATION,
        QStringLiteral("With --record: stop after S seconds (0 to %1; default 0: until stopped).")
            .arg(MAX_RECORD_DURATION_S),
        "S", "0"));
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
    return secondsOption(parser, DURATION, 0, MAX_RECORD_DURATION_S, options.durationS, error) &&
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
