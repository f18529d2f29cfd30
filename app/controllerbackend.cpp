/*
 * Translates between the remote client interface and the controller: lines go into the
 * controller's queue and their results come back through callbacks, while readings and link state
 * are taken from its model on request. Methods that return a QString give an empty one for success
 * and the reason otherwise. A test run and a recording are objects owned here. Each stays after it
 * has ended, so that its outcome can still be asked for, until another replaces it or, for a
 * recording, until it is stopped.
 */
#include "controllerbackend.h"

#include "headlessrecord.h"
#include "session.h"
#include "sourcecontroller.h"
#include "testrunjob.h"

#include <QTextStream>

#include <cmath>

// A recording of the backend's own: --record's recorder on the controller
// that is already polling, its messages kept for the client.
struct ControllerBackend::Recording {
    // The order of the members matters: the streams write into the strings and the recorder is
    // built on options and both streams, so each must be constructed before its user and destroyed
    // after it.
    RecordOptions options;
    QString outText;
    QString errText;
    QTextStream out{&outText};
    QTextStream err{&errText};
    HeadlessRecorder recorder{options, out, err};

    explicit Recording(const QString& file) { options.file = file; }
    // Gives only the last line of the messages, so "a\nb\n" yields "b"; empty when nothing was
    // written.
    QString lastError() {
        err.flush();
        return errText.trimmed().section(QLatin1Char('\n'), -1);
    }
};

ControllerBackend::ControllerBackend(SourceController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

ControllerBackend::~ControllerBackend() {
    // A run cut short by the end of the program still makes its source safe.
    if (testRun_ && testRun_->running())
        testRun_->abort(QStringLiteral("the program ended"));
    if (recording_)
        recording_->recorder.finish(false);
}

void ControllerBackend::sendCommand(const QString& sender, const QByteArray& line, QObject* context,
                                    Confirmed done) {
    controller_.submitCommand(
        line, sender, context, [done = std::move(done)](const CommandResult& result) {
            using O = CommandResult::Outcome;
            // Any outcome other than Sent or Refused reaches the client as Lost.
            const auto outcome = result.outcome == O::Sent      ? Confirmation::Outcome::Sent
                                 : result.outcome == O::Refused ? Confirmation::Outcome::Refused
                                                                : Confirmation::Outcome::Lost;
            done({outcome, result.reason});
        });
}

void ControllerBackend::sendQuery(const QString& sender, const QByteArray& line, QObject* context,
                                  Answered done) {
    controller_.submitQuery(
        line, sender, context,
        [this, done = std::move(done)](const LinkAnswer& answer) {
            switch (answer.outcome) {
            case LinkAnswer::Outcome::Answered: {
                QByteArray text = answer.line;
                // Removes line ends in any mix, so "5.0\r\n" becomes "5.0"; other trailing
                // characters stay.
                while (text.endsWith('\n') || text.endsWith('\r'))
                    text.chop(1);
                done({Answer::Outcome::Answered, text, {}});
                break;
            }
            case LinkAnswer::Outcome::TimedOut:
            // A query that was never sent is reported like one without an answer, and no reason
            // goes with either.
            case LinkAnswer::Outcome::NotSent:
                done({Answer::Outcome::TimedOut, {}, {}});
                break;
            case LinkAnswer::Outcome::Refused:
                done({Answer::Outcome::Refused, {}, answer.reason});
                break;
            case LinkAnswer::Outcome::Lost: {
                // The reason is looked for in three steps: the answer's own, then the model's link
                // reason, then a fixed text, so a Lost answer always carries one.
                const QString reason =
                    answer.reason.isEmpty() ? controller_.model().linkReason() : answer.reason;
                done({Answer::Outcome::Lost,
                      {},
                      reason.isEmpty() ? QStringLiteral("the link is not open") : reason});
                break;
            }
            }
        },
        QUERY_TIMEOUT_MS);
}

// Tells three cases apart: an unknown name gives nullopt, a known value that is stale or not
// finite gives a Reading without a value, and a fresh one gives both value and age.
std::optional<RemoteBackend::Reading> ControllerBackend::reading(const QString& name) const {
    const ValueRef ref = valueNamed(name);
    if (ref.table == ValueRef::Table::None)
        return std::nullopt;
    const ::Reading& value = controller_.model().reading(ref);
    Reading out;
    if (value.fresh() && std::isfinite(value.number))
        out.value = value.number;
    // A negative answeredMs means no answer yet, and the age stays unset. An answer at 12000 ms
    // read at 14500 ms is 2.5 s old. The age is given for stale values too.
    if (value.answeredMs >= 0)
        out.ageSeconds =
            static_cast<double>(controller_.clock().monotonicMs() - value.answeredMs) / 1000.0;
    return out;
}

QStringList ControllerBackend::readingNames() const {
    QStringList names;
    const int phases = controller_.model().phases();
    for (int phase = 1; phase <= phases; ++phase)
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            names << valueName(measuredCell(Quantity(q), phase));
    for (int s = 0; s < SETTING_COUNT; ++s)
        for (int column = 0; column < SETTING_COLUMNS; ++column) {
            // The ALL_PHASES column is exempt from both tests. Any other column ends the row when
            // the setting has no phases or the column lies beyond the source's, so with one phase
            // a column 2 is not listed.
            if (column != ALL_PHASES && (!settingHasPhases(Setting(s)) || column > phases))
                break;
            names << valueName(setpointCell(Setting(s), column));
        }
    for (int w = 0; w < SWITCH_COUNT; ++w)
        names << valueName(switchCell(Switch(w)));
    names << valueName(statusCell());
    return names;
}

RemoteBackend::LinkState ControllerBackend::linkState() const {
    const SourceModel& model = controller_.model();
    // Indexed by the numeric value of ::LinkState, so the names must keep the order of that enum.
    static const char* const NAMES[] = {"DISCONNECTED", "WAITING", "POLLING", "HELD", "LOST"};
    QString reason = model.linkReason();
    if (model.linkState() == ::LinkState::Held && reason.isEmpty())
        reason = QStringLiteral("held by %1").arg(model.pollingHolder());
    return {QLatin1String(NAMES[static_cast<int>(model.linkState())]), reason};
}

// True for a run by any owner, not just one started here; abortTest, by contrast, reaches only the
// run held in testRun_.
bool ControllerBackend::testRunning() const {
    return !controller_.runOwner().isEmpty();
}

QString ControllerBackend::startTest(const QString& file, const QString& sender) {
    if (testRunning())
        return QStringLiteral("%1 owns the source").arg(controller_.runOwner());
    // A run of its own that still waits for its guard.
    if (testRun_ && testRun_->running())
        return QStringLiteral("a test run is starting");
    auto run = std::make_unique<TestRunJob>(controller_);
    // Connected before start, so lines logged while starting are passed on as well.
    connect(run.get(), &TestRunJob::logged, this, &ControllerBackend::logged);
    const QString why = run->start(file, sender);
    if (!why.isEmpty())
        return why;
    // Stored only once the start has succeeded; a refused start leaves the previous run in place,
    // and testState goes on reporting it.
    testRun_ = std::move(run);
    return {};
}

QString ControllerBackend::abortTest(const QString& sender) {
    if (!testRun_ || !testRun_->running())
        return QStringLiteral("no remote test run is running");
    testRun_->abort(QStringLiteral("aborted by %1").arg(sender));
    return {};
}

RemoteBackend::TestState ControllerBackend::testState() const {
    if (!testRun_)
        return {};
    // Indexed by the numeric value of the run's state, so the order must follow that enum.
    static const char* const NAMES[] = {"RUNNING", "PASSED", "FAILED", "ABORTED"};
    return {QLatin1String(NAMES[static_cast<int>(testRun_->state())]), testRun_->reportFile()};
}

QString ControllerBackend::startRecording(const QString& file, const QString&) {
    // Asks the recorder itself rather than testing recording_ alone, so a recording that has
    // already ended on its own doesn't block a new one.
    if (recording_ && recording_->recorder.recorder().recording())
        return QStringLiteral("already recording to %1").arg(recording_->recorder.file());
    auto recording = std::make_unique<Recording>(file);
    if (!recording->recorder.takeTarget())
        return recording->lastError();
    // Attached only after the target has been taken, so a recorder without a file never gets
    // samples from the controller.
    recording->recorder.attach(controller_);
    recording_ = std::move(recording);
    return {};
}

QString ControllerBackend::stopRecording(const QString&) {
    if (!recording_)
        return QStringLiteral("nothing is being recorded");
    const int result = recording_->recorder.finish(false);
    // The message has to be fetched before the reset, which destroys the text it is read from.
    const QString why = result == RECORD_DONE ? QString() : recording_->lastError();
    recording_.reset();
    return why;
}

RemoteBackend::RecordingState ControllerBackend::recordingState() const {
    if (!recording_)
        return {};
    return {true, recording_->recorder.file()};
}

QString ControllerBackend::holdPolling(const QString& holder) {
    if (controller_.holdPolling(holder))
        return {};
    return QStringLiteral("%1 holds the polling").arg(controller_.model().pollingHolder());
}

QString ControllerBackend::resumePolling(const QString& holder) {
    // Read before the attempt, for the refusal message. With no holder there is nothing to resume,
    // and that counts as success.
    const QString held = controller_.model().pollingHolder();
    if (held.isEmpty() || controller_.resumePolling(holder))
        return {};
    return QStringLiteral("%1 holds the polling").arg(held);
}

QString ControllerBackend::pollingHolder() const {
    return controller_.model().pollingHolder();
}
