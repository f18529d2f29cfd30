#include "sourcecontroller.h"

#include "answerdecoder.h"
#include "answermatcher.h"
#include "clock.h"
#include "comport.h"
#include "cp1252.h"
#include "gpiblink.h"
#include "guard.h"
#include "link.h"
#include "seriallink.h"
#include "session.h"
#include "sourcegate.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

QString timeOfDay(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString cannotOpenText(const Link& link, const QString& why) {
    return link.name() + ": cannot open: " + why + (link.waitingHelps() ? " - waiting for it" : "");
}

} // namespace

// The cycle's way to the source.
class SourceController::CycleLink : public PollingLink {
public:
    explicit CycleLink(SourceController& controller) : controller_(controller) {}
    void disconnectSource() override {
        controller_.loseLink(notAnsweringText(), controller_.reconnectAfterSilence_);
    }
    void sendQuery(std::int32_t slot, const QByteArray& query) override {
        controller_.sendPollingQuery(slot, query);
    }
    void sendCommand(const QByteArray& command) override {
        // The peak-current clear: refused (a station file that failed
        // closed lets only queries and switching off through), it is noted.
        try {
            controller_.link().send(command);
        } catch (const GateRefusal& refusal) {
            emit controller_.transcript("# " + refusal.message());
            emit controller_.note(refusal.message());
        }
    }
    bool sendOneShot() override { return controller_.sendPanelCommands(); }

private:
    SourceController& controller_;
};

SourceController::SourceController(Session& session, SourceModel& model,
                                   const SourceProfile& profile, QObject* parent)
    : QObject(parent), session_(session), model_(model), profile_(profile), clock_(session.clock()),
      cycle_(profile), queries_(profile), cycleLink_(std::make_unique<CycleLink>(*this)) {
    // The window starts in the one-phase layout; the options answer tells.
    cycle_.setMeasurementLayout(false);
    pollTimer_.setObjectName("pollTimer");
    pollTimer_.setTimerType(Qt::PreciseTimer);
    pollTimer_.setInterval(AnswerMatcher::TICK_MS);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        // While a tick's error message is open, later ticks are skipped
        // rather than stacking one message per tick; so are ticks already
        // due when a tick lost the link.
        if (tickRunning_ || !pollTimer_.isActive())
            return;
        // A late tick restarts the timer from now: the precise timer would
        // otherwise catch up with an early one.
        const std::int64_t now = clock_.monotonicMs();
        if (PollingCycle::tickLate(lastTickMs_, now))
            pollTimer_.start();
        lastTickMs_ = now;
        tickRunning_ = true;
        tezGuard([this] { tick(); });
        tickRunning_ = false;
    });
    portWatch_.setObjectName("portWatchTimer");
    portWatch_.setInterval(PORT_WATCH_MS);
    connect(&portWatch_, &QTimer::timeout, this, guarded([this] { portWatchTick(); }));
    summaryTimer_.setSingleShot(true);
    connect(&summaryTimer_, &QTimer::timeout, this, [this] { flushStraySummary(); });
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(RETRY_MS);
    connect(&retryTimer_, &QTimer::timeout, this, guarded([this] { sendWaitingLines(); }));
    connectLinks();
}

SourceController::~SourceController() {
    // Nobody waits in vain, and nothing reaches a half-destroyed controller.
    for (Link* link :
         {&session_.serial(), &session_.instrument(), static_cast<Link*>(&session_.gpib())})
        link->disconnect(this);
    session_.disconnect(this);
    queue_.endAll({CommandResult::Outcome::Lost, QStringLiteral("the program is closing")});
}

Link& SourceController::link() {
    return session_.command();
}

void SourceController::setTimersEnabled(bool on) {
    timersEnabled_ = on;
    if (!on) {
        pollTimer_.stop();
        portWatch_.stop();
    }
}

void SourceController::connectLinks() {
    // Errors while a line is logged are dropped with it, as the port's data
    // handler drops them.
    connect(&session_.serial(), &Link::lineArrived, this, [this](const QByteArray& line) {
        try {
            stray(line, QStringLiteral("no query waiting"), true);
        } catch (const std::exception&) {
        }
    });
    connect(&session_.instrument(), &Link::lineArrived, this, [this](const QByteArray& line) {
        try {
            stray(line, QStringLiteral("instrument, no query waiting"), false);
        } catch (const std::exception&) {
        }
    });
    // An overlong line is dropped by the link: logged as a stray is, so a
    // flood of them costs no more.
    for (Link* line : {&session_.serial(), &session_.instrument()})
        connect(line, &Link::lineDropped, this, [this, line](const QString& why) {
            const std::int64_t now = clock_.monotonicMs();
            if (line == &session_.serial())
                sourceLineCame(now);
            flushStraySummary();
            if (!strays_.take(now)) {
                armStraySummary();
                return;
            }
            emit transcript("# " + why);
            emit strayLine(why);
        });
    connect(&session_.serial(), &Link::hungUp, this, guarded([this] {
        if (!session_.commandIsSerial())
            return;
        SerialLink* port = session_.serialPort();
        loseLink(
            unpluggedText(session_.settings.port, port ? port->port().hangUpReason() : QString()),
            true);
    }));
    if (SerialLink* port = session_.serialPort())
        connect(port, &SerialLink::deviceChanged, this, [this](const QString& text) {
            emit transcript("# " + text);
            emit note(text);
        });
    connect(&session_, &Session::diagnostic, this,
            [this](const QString& line) { addDiagnostic(line); });
    connect(&session_.gpib(), &GpibLink::openDone, this, [this] {
        // The open's diagnostics have arrived before this.
        diagnosticsSeen_ = static_cast<int>(diagnostics_.size());
    });
}

SourceController::Opening SourceController::connectSource() {
    // After a silence the operator's connect starts the line afresh: what
    // the silent source may still owe is forgotten with the old port.
    if (lostSilently_ && link().isOpen())
        link().close();
    lostSilently_ = false;
    reconnectWhenBack_ = false;
    return openAndPoll();
}

SourceController::Opening SourceController::openAndPoll() {
    Link& source = link();
    if (!source.isOpen()) {
        QString why;
        if (source.open(&why)) {
            emit transcript("# " + source.name() + ": port opened");
        } else {
            const bool wait = source.waitingHelps();
            const QString text = cannotOpenText(source, why);
            emit transcript("# " + text);
            setLinkText(text);
            if (!wait) {
                model_.setLink(LinkState::Disconnected, text);
                return Opening::Failed;
            }
            model_.setLink(LinkState::Waiting, text);
            reconnectWhenBack_ = true;
            if (timersEnabled_)
                portWatch_.start();
            setConnected(true);
            return Opening::Waiting;
        }
    }
    startPolling();
    setConnected(true);
    return Opening::Opened;
}

void SourceController::setConnected(bool on) {
    if (connected_ == on)
        return;
    connected_ = on;
    emit connectionChanged(on);
}

void SourceController::disconnectSource() {
    pollTimer_.stop();
    portWatch_.stop();
    stopPolling();
    reconnectWhenBack_ = false;
    setLinkText(link().idleText());
    model_.setLink(LinkState::Disconnected, QString());
    link().release();
    model_.setIdentity(SourceIdentity::disconnected());
    // A connect at any time later starts anew: no row joins the cycle here.
    setConnected(false);
}

void SourceController::showLinkIdle() {
    setLinkText(link().idleText());
}

void SourceController::loseLink(const QString& why, bool watch) {
    const bool wasConnected = connected_;
    // A source silent before its link was found dead (a network connection
    // that dies later) is still the operator's connection: made again once
    // the port is back.
    const bool reconnect = wasConnected || reconnectWhenBack_;
    if (wasConnected && !lost_) {
        lost_ = true;
        lostAtMs_ = clock_.monotonicMs();
        emit linkLost(why);
    }
    disconnectSource();
    // Nothing anyone sent before the loss goes without them.
    queue_.endAll({CommandResult::Outcome::Lost, why});
    cycle_.peakClearPending = false;
    emit transcript("# " + why);
    // Every value shown is now as old as the last answer; a silent source
    // is named by its own text alone, as the operator knows it.
    const bool silent = why == notAnsweringText();
    lostSilently_ = silent;
    setLinkText(lastReadingUtc_.isValid() && !silent
                    ? why + " \u00b7 last reading " +
                          lastReadingUtc_.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                    : why);
    model_.setLink(LinkState::Lost, why);
    // Silent without a watch: a hang-up of the link still to come starts
    // the watch, and the connection follows when the port is back.
    reconnectWhenBack_ = watch ? reconnect : silent && wasConnected;
    if (watch && timersEnabled_)
        portWatch_.start();
}

void SourceController::startPolling() {
    ++generation_;
    polling_ = true;
    cycle_.startConnection();
    cycle_.statusMisses = 0;
    silentQueries_ = 0;
    lastTickMs_ = -1;
    sampleFromStart_ = false;
    allStale_ = false;
    lastAnswerMs_ = clock_.monotonicMs();
    model_.setLink(model_.pollingHolder().isEmpty() ? LinkState::Polling : LinkState::Held,
                   QString());
    if (!model_.pollingHolder().isEmpty())
        setLinkText(heldText(model_.pollingHolder()));
    if (timersEnabled_)
        pollTimer_.start(AnswerMatcher::TICK_MS);
    emit pollingStarted();
}

void SourceController::stopPolling() {
    if (!polling_)
        return;
    polling_ = false;
    ++generation_;
    pollTimer_.stop();
    linkShownAs_.clear();
    sampleFromStart_ = false;
    model_.markAllStale();
    emit pollingStopped();
}

bool SourceController::holdPolling(const QString& holder) {
    if (!model_.pollingHolder().isEmpty() && model_.pollingHolder() != holder)
        return false;
    model_.setPollingHolder(holder);
    // A cycle held in its middle is no row.
    sampleFromStart_ = false;
    model_.markAllStale();
    if (polling_) {
        model_.setLink(LinkState::Held, QString());
        // The status bar says who holds it until the polling goes on.
        setLinkText(heldText(holder));
    }
    return true;
}

QString SourceController::heldText(const QString& holder) const {
    return session_.command().name() + " \u00b7 polling held by " + holder;
}

bool SourceController::resumePolling(const QString& holder) {
    if (model_.pollingHolder().isEmpty() || model_.pollingHolder() != holder)
        return false;
    model_.setPollingHolder(QString());
    lastAnswerMs_ = clock_.monotonicMs();
    allStale_ = false;
    if (polling_) {
        model_.setLink(LinkState::Polling, QString());
        linkShownAs_.clear();
    }
    return true;
}

void SourceController::tick() {
    flushStraySummary();
    if (!polling_)
        return;
    // Other senders' lines go first: they wait at most for the query in
    // flight.
    if (!sendWaitingLines())
        return;
    if (!model_.pollingHolder().isEmpty())
        return;
    const std::int64_t now = clock_.monotonicMs();
    // Nothing fitting came for a while (a flood keeps the line from ever
    // being quiet enough to ask): what is shown is no longer the present.
    if (!allStale_ && now - lastAnswerMs_ > STALE_AFTER_MS) {
        allStale_ = true;
        model_.markAllStale();
    }
    // The previous tick's query is still under way on the link, or a
    // query waits its turn there: the slot waits for it.
    if (inFlight_ > 0 || link().busy())
        return;
    try {
        cycle_.tick(*cycleLink_);
    } catch (const ComPortError& e) {
        // One note and a disconnect, rather than a message every tick.
        loseLink(link().name() + ": " + QString::fromLocal8Bit(e.what()) + " - disconnected",
                 reconnectAfterSilence_);
        return;
    }
    // The query has just left: the next tick comes one tick after it, so
    // the link never holds that query back for its pause (a second wake-up
    // per query, and a schedule drifting from the queries' own). One
    // millisecond more: a query reaches the source a fraction of a
    // millisecond sooner or later than it left (the tty layer, a USB
    // adapter's frames), and the gap the source sees stays a whole tick.
    if (inFlight_ > 0 && pollTimer_.isActive() && !link().queued())
        pollTimer_.start(AnswerMatcher::TICK_MS + LINE_SLACK_MS);
    tickDone();
}

void SourceController::tickDone() {
    const std::int64_t now = clock_.monotonicMs();
    queries_.sent(cycle_.slot, now);
    if (cycle_.slot == profile_.statusSlot()) {
        if (cycleStartMs_ >= 0)
            cycleSeconds_ = static_cast<double>(now - cycleStartMs_) / 1000.0;
        cycleStartMs_ = now;
    }
    if (!connected_)
        return;
    // The text changes with the cycle time, and resolving a port's link
    // costs system calls: once a cycle is enough.
    if (cycle_.slot == profile_.statusSlot() || linkShownAs_.isEmpty()) {
        linkShownAs_ = link().pollingText(cycleSeconds_);
        setLinkText(linkShownAs_);
    }
}

void SourceController::portWatchTick() {
    Link& source = link();
    bool opened = false;
    if (!source.isOpen()) {
        QString why;
        if (!source.open(&why)) {
            // Not ready yet: the next tick tries again. A network port learns
            // why not only after a try, so a new reason is shown.
            const QString text = cannotOpenText(source, why);
            if (!why.isEmpty() && text != linkText_) {
                emit transcript("# " + text);
                setLinkText(text);
            }
            return;
        }
        opened = true;
    }
    portWatch_.stop();
    if (opened) {
        const QString text = source.name() + ": port is back and opened";
        emit transcript("# " + text);
        setLinkText(text);
    }
    if (reconnectWhenBack_) {
        // A fresh connect: identification and parameter read-back first;
        // nothing pending from before the loss is sent.
        reconnectWhenBack_ = false;
        queue_.dropPanelCommands();
        // The same line: an answer the source still owes is a stray.
        openAndPoll();
    }
}

void SourceController::sendPollingQuery(std::int32_t slot, const QByteArray& query) {
    const int generation = generation_;
    // Held here, not in the handler: a polling query goes only while no
    // query is under way, and a handler this small is kept without an
    // allocation.
    pollingSentMs_ = clock_.monotonicMs();
    ++inFlight_;
    try {
        link().ask(
            query, this,
            [this, slot, generation](const LinkAnswer& answer) {
                --inFlight_;
                tezGuard([&] { pollingAnswer(slot, generation, pollingSentMs_, answer); });
            },
            ANSWER_TIMEOUT_MS);
    } catch (...) {
        --inFlight_;
        throw;
    }
}

bool SourceController::sendPanelCommands() {
    const std::vector<QByteArray> lines = queue_.takePanelCommands();
    for (const QByteArray& line : lines) {
        QString refusal;
        if (!model_.runOwner().isEmpty())
            refusal = runOwnsText(fromCp1252(line));
        if (refusal.isEmpty()) {
            try {
                // A command queued while disconnected may meet limits set
                // since: the gate judges it as it goes.
                link().send(line);
                continue;
            } catch (const ComPortError&) {
                throw; // the link is gone: the tick loses it
            } catch (const GateRefusal& e) {
                refusal = e.message();
            } catch (const std::exception& e) {
                // Refused by the link itself (the station's gate).
                refusal = QString::fromLocal8Bit(e.what());
            }
        }
        emit transcript("> " + trimAnswer(refusal));
        emit note(refusal);
    }
    return !lines.empty();
}

void SourceController::queuePanelCommand(const QString& line) {
    queue_.setPanelCommand(toCp1252(line));
}

QString SourceController::runOwnsText(const QString& line) const {
    return QStringLiteral("%1 not sent: %2 owns the source")
        .arg(trimAnswer(line), model_.runOwner());
}

void SourceController::dropLinesOf(const QString& sender, const QString& why) {
    queue_.endLinesOf(sender, {CommandResult::Outcome::Lost, why});
}

void SourceController::setRunOwner(const QString& owner) {
    model_.setRunOwner(owner);
}

namespace {

QueuedLine queuedLine(const QByteArray& line, const QString& sender, QObject* context) {
    QueuedLine queued;
    queued.line = line;
    queued.sender = sender;
    queued.context = context;
    queued.hasContext = context != nullptr;
    return queued;
}

} // namespace

void SourceController::submitCommand(const QByteArray& line, const QString& sender,
                                     QObject* context, CommandConfirm confirm) {
    QueuedLine queued = queuedLine(line, sender, context);
    queued.confirm = std::move(confirm);
    queue_.push(std::move(queued));
    sendWaitingLines();
}

bool SourceController::sendCommand(const QByteArray& line, const QString& sender, QObject* context,
                                   CommandConfirm later) {
    struct Outcome {
        bool returned = false;
        std::optional<CommandResult> result;
    };
    auto outcome = std::make_shared<Outcome>();
    submitCommand(line, sender, context,
                  [outcome, later = std::move(later)](const CommandResult& result) {
                      if (!outcome->returned)
                          outcome->result = result;
                      else if (later)
                          later(result);
                  });
    outcome->returned = true;
    if (!outcome->result)
        return false;
    if (outcome->result->sent())
        return true;
    const std::string reason = outcome->result->reason.toStdString();
    if (outcome->result->outcome == CommandResult::Outcome::Lost)
        throw ComPortError(reason);
    throw std::runtime_error(reason);
}

void SourceController::submitQuery(const QByteArray& line, const QString& sender, QObject* context,
                                   QueryDone done, int timeoutMs, std::int64_t deadlineMs) {
    QueuedLine queued = queuedLine(line, sender, context);
    queued.query = true;
    queued.timeoutMs = timeoutMs;
    queued.deadlineMs = deadlineMs;
    queued.done = std::move(done);
    queue_.push(std::move(queued));
    sendWaitingLines();
}

bool SourceController::sendWaitingLines() {
    if (sending_)
        return false;
    sending_ = true;
    bool free = true;
    while (!queue_.empty()) {
        if (queue_.front().query && !queue_.front().listened()) {
            queue_.takeFront(); // nobody would hear the answer
            continue;
        }
        if (queue_.front().query && queue_.front().deadlineMs > 0 &&
            clock_.monotonicMs() >= queue_.front().deadlineMs) {
            QueuedLine late = queue_.takeFront(); // its asker has moved on
            answerLine(late, {LinkAnswer::Outcome::NotSent, {}});
            continue;
        }
        // On a line link a line goes only when nothing is under way, so
        // "sent" means the port took it, no line goes while an answer is
        // due, and a loss can end nothing unconfirmed. A bus that reads
        // every answer back in the call that asks (GPIB) keeps its calls in
        // order itself.
        if (!link().readsBack() && (inFlight_ > 0 || link().busy())) {
            free = false;
            break;
        }
        sendLine(queue_.takeFront());
    }
    sending_ = false;
    free = free && inFlight_ == 0 && !link().busy();
    // The link tells nobody when its calls are done (GPIB): look again soon.
    if (!queue_.empty() && inFlight_ == 0 && timersEnabled_)
        retryTimer_.start();
    return free;
}

void SourceController::sendLine(QueuedLine line) {
    if (!line.query && !model_.runOwner().isEmpty() && line.sender != model_.runOwner()) {
        confirmLine(line, {CommandResult::Outcome::Refused, runOwnsText(fromCp1252(line.line))});
        return;
    }
    if (!line.query) {
        try {
            link().send(line.line);
        } catch (const ComPortError& e) {
            confirmLine(line, {CommandResult::Outcome::Lost, QString::fromLocal8Bit(e.what())});
            return;
        } catch (const GateRefusal& e) {
            confirmLine(line, {CommandResult::Outcome::Refused, e.message()});
            return;
        } catch (const std::exception& e) {
            confirmLine(line, {CommandResult::Outcome::Refused, QString::fromLocal8Bit(e.what())});
            return;
        }
        emit lineSent(line.line, line.sender);
        confirmLine(line, {});
        return;
    }
    const std::int64_t sentMs = clock_.monotonicMs();
    const QByteArray bytes = line.line;
    const QString sender = line.sender;
    const int timeoutMs = line.timeoutMs;
    auto held = std::make_shared<QueuedLine>(std::move(line));
    ++inFlight_;
    try {
        // Not held to the polling's tick: it goes as soon as the link is free.
        link().askWhenFree(
            bytes, this,
            [this, held, sentMs](const LinkAnswer& answer) {
                --inFlight_;
                queryEnded(answer, sentMs, held->timeoutMs);
                answerLine(*held, answer);
                tezGuard([this] { sendWaitingLines(); });
            },
            timeoutMs, held->deadlineMs);
    } catch (const GateRefusal& refusal) {
        --inFlight_;
        answerLine(*held, {LinkAnswer::Outcome::Refused, {}, refusal.message()});
        return;
    } catch (const std::exception& e) {
        --inFlight_;
        answerLine(*held, {LinkAnswer::Outcome::Lost, {}, QString::fromLocal8Bit(e.what())});
        return;
    }
    emit lineSent(bytes, sender);
}

void SourceController::queryEnded(const LinkAnswer& answer, std::int64_t sentMs, int timeoutMs) {
    if (answer.outcome == LinkAnswer::Outcome::Answered) {
        silentQueries_ = 0;
        return;
    }
    if (answer.outcome != LinkAnswer::Outcome::TimedOut)
        return;
    // A wait a stray ended before its time-out was no silence: a line came.
    const std::int64_t deadline = sentMs + (timeoutMs > 0 ? timeoutMs : Link::DEFAULT_TIMEOUT_MS);
    const bool silent = link().readsBack() || clock_.monotonicMs() >= deadline;
    if (!silent || lastLineMs_ >= sentMs)
        return;
    if (++silentQueries_ < SILENT_QUERIES_TO_LOSE || !connected_ || !polling_)
        return;
    silentQueries_ = 0;
    loseLink(notAnsweringText(), reconnectAfterSilence_);
}

void SourceController::pollingAnswer(std::int32_t slot, int generation, std::int64_t sentMs,
                                     const LinkAnswer& answer) {
    // An answer to a query from before a stop or a loss belongs to nothing.
    if (generation != generation_ || !polling_)
        return;
    queryEnded(answer, sentMs, ANSWER_TIMEOUT_MS);
    if (!polling_ || answer.outcome == LinkAnswer::Outcome::Lost)
        return;
    takeAnswer(slot, answer);
    if (polling_ && connected_ && link().readsBack())
        showReadBackLinkText();
    if (polling_)
        sendWaitingLines();
}

void SourceController::readAnswer(std::int32_t slot, const QByteArray& line) {
    takeAnswer(slot, {LinkAnswer::Outcome::Answered, line});
}

void SourceController::takeAnswer(std::int32_t slot, const LinkAnswer& answer) {
    const ProfileQuery& entry = profile_.entry(slot);
    const QString trimmed = trimmedAnswer(answer.line);
    // An answer that does not fit its query is no answer to it: logged and
    // read into nothing.
    double number = std::numeric_limits<double>::quiet_NaN();
    const bool fits = answer.answered() && answerFits(entry, trimmed, &number);
    if (answer.answered() && !fits)
        stray(answer.line, "does not fit " + fromCp1252(entry.query).trimmed(), false);
    if (fits) {
        if (!trimmed.isEmpty())
            emit transcript(QStringLiteral("> ") + trimmed);
        const std::int64_t now = clock_.monotonicMs();
        lastReadingUtc_ = clock_.nowUtc();
        lastAnswerMs_ = now;
        allStale_ = false;
        if (lost_) {
            lost_ = false;
            emit linkBack(static_cast<double>(now - lostAtMs_) / 1000.0);
        }
        decode(slot, trimmed, number, lastReadingUtc_, now);
    } else {
        missed(slot);
    }
    if (slot == profile_.statusSlot() && polling_)
        cycle_.statusAnswered(fits, *cycleLink_);
    if (slot == cycle_.measurementEnd)
        completeCycle();
}

void SourceController::decode(std::int32_t slot, const QString& trimmed, double number,
                              const QDateTime& utc, std::int64_t now) {
    const ProfileQuery& entry = profile_.entry(slot);
    if (slot == profile_.statusSlot())
        beginCycle();
    switch (entry.kind) {
    case AnswerKind::None:
        return;
    case AnswerKind::Status: {
        const std::int32_t word = statusWord(trimmed);
        model_.setAnswer(entry.value, trimmed, word, utc, now);
        sample_.status = word;
        break;
    }
    case AnswerKind::Switch: {
        const Switch which = Switch(entry.value.row);
        const bool on = switchOn(which, trimmed);
        model_.setAnswer(entry.value, trimmed, on ? 1 : 0, utc, now);
        if (which == Switch::Output)
            sample_.outputOn = on;
        break;
    }
    case AnswerKind::Measured: {
        model_.setAnswer(entry.value, trimmed, number, utc, now);
        sample_.values[static_cast<std::size_t>(entry.value.row)]
                      [static_cast<std::size_t>(entry.value.column - 1)] = number;
        break;
    }
    case AnswerKind::Setpoint:
    case AnswerKind::Angle:
    case AnswerKind::Gain:
        model_.setAnswer(entry.value, trimmed, number, utc, now);
        break;
    case AnswerKind::Identification: {
        SourceIdentity identity = model_.identity();
        identity.identification = trimmed;
        const Identification id = splitIdentification(trimmed, profile_);
        identity.maker = id.manufacturer;
        identity.model = id.model;
        identity.serialNumber = id.serial;
        identity.revision = id.revision;
        model_.setIdentity(identity);
        return;
    }
    case AnswerKind::Options: {
        const SourceOptions options = decodeOptions(trimmed, profile_);
        cycle_.setMeasurementLayout(options.threePhase);
        cycle_.setOutput1(options.output1);
        if (!options.threePhase)
            clearPhases();
        model_.setOptions(options, trimmed);
        return;
    }
    }
    lastTaken_ = entry.value;
    lastTakenMs_ = now;
}

void SourceController::clearPhases() {
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        for (int phase = 2; phase <= PHASE_COUNT; ++phase)
            model_.clear(measuredCell(Quantity(q), phase));
}

void SourceController::missed(std::int32_t slot) {
    const ProfileQuery& entry = profile_.entry(slot);
    if (slot == profile_.statusSlot())
        beginCycle();
    model_.markStale(entry.value);
}

void SourceController::beginCycle() {
    // The status query opens the measurement cycle: the values from here to
    // the end of the block are one row.
    sample_ = MeasurementSample();
    sampleFromStart_ = model_.pollingHolder().isEmpty();
}

void SourceController::completeCycle() {
    if (!sampleFromStart_)
        return;
    sampleFromStart_ = false;
    sample_.time = clock_.nowUtc();
    sample_.phases = profile_.phasesPolled(cycle_.measurementEnd);
    model_.completeCycle(sample_);
}

void SourceController::withdrawLastAnswer(std::int64_t now) {
    if (lastTakenMs_ < 0 || now - lastTakenMs_ > ANSWER_TIMEOUT_MS)
        return;
    // The stray came right after an answer: either may have been the
    // other's, so neither is read.
    model_.markStale(lastTaken_);
    if (lastTaken_.table == ValueRef::Table::Measured)
        sample_.values[static_cast<std::size_t>(lastTaken_.row)]
                      [static_cast<std::size_t>(lastTaken_.column - 1)] =
            std::numeric_limits<double>::quiet_NaN();
    else if (lastTaken_ == switchCell(Switch::Output))
        sample_.outputOn.reset();
    else if (lastTaken_.table == ValueRef::Table::Status)
        sample_.status.reset();
    lastTakenMs_ = -1;
}

void SourceController::sourceLineCame(std::int64_t now) {
    lastLineMs_ = now;
    silentQueries_ = 0;
}

void SourceController::stray(const QByteArray& line, const QString& why, bool fromSource) {
    const std::int64_t now = clock_.monotonicMs();
    if (fromSource) {
        sourceLineCame(now);
        withdrawLastAnswer(now);
    }
    flushStraySummary();
    if (!strays_.take(now)) {
        armStraySummary();
        return;
    }
    const QString trimmed = trimAnswer(fromCp1252(line));
    // The source's own line, so "> " as its answers, with why it is not used.
    const QString text =
        trimmed + "  (" + timeOfDay(clock_.nowUtc()) + " stray: " + why + " - not used)";
    emit transcript("> " + text);
    emit strayLine(text);
    // Late answers come as strays: the status bar says how late they are,
    // while the source is polled (a test run's lines say nothing about it).
    if (polling_ && lateAnswers_.misplaced(queries_.lateness(trimmed, now), now))
        emit note(answersLateText(static_cast<int>(lateAnswers_.latenessMs())));
}

void SourceController::armStraySummary() {
    if (timersEnabled_ && !summaryTimer_.isActive())
        summaryTimer_.start(static_cast<int>(StrayLog::WINDOW_MS));
}

void SourceController::flushStraySummary() {
    const QString summary = strays_.summary(clock_.monotonicMs());
    if (summary.isEmpty())
        return;
    emit transcript("# " + summary);
    emit strayLine(summary);
}

void SourceController::setLinkText(const QString& text) {
    if (text == linkText_)
        return;
    linkText_ = text;
    emit linkTextChanged(text);
}

void SourceController::addDiagnostic(const QString& line) {
    diagnostics_.append(line);
    // Only the newest block is ever shown.
    if (diagnostics_.size() > 64) {
        diagnostics_.remove(0, 32);
        diagnosticsSeen_ = std::max(0, diagnosticsSeen_ - 32);
    }
}

void SourceController::showReadBackLinkText() {
    const int count = static_cast<int>(diagnostics_.size());
    if (session_.gpibAvailable() && count != diagnosticsSeen_) {
        // The last call wrote a diagnostic: show its block (four lines, the
        // error name third).
        diagnosticsSeen_ = count;
        if (count >= 4)
            setLinkText(gpibDiagnosticText(link().name(), diagnostics_[count - 4],
                                           diagnostics_[count - 2]));
    } else {
        setLinkText(link().pollingText(cycleSeconds_));
    }
}
