/*
 * Ties the safe state, the guard process and the engine together for one session. armGuard starts
 * the guard and keeps two callbacks until the guard's ready or ended signal uses one of them; an
 * end with no failure callback waiting counts as mid-run and, unless the port is gone, stops the
 * engine's run. The engine is given send for its stops, which either finishes at once or sets
 * pending_ and starts a timer. From there retry leads to sent or giveUp, and the destructor passes
 * on what still waits. pending_ and the timer are switched together.
 */
#include "runsafety.h"

#include "comport.h"
#include "link.h"
#include "safestate.h"
#include "seriallink.h"
#include "session.h"
#include "sourcegate.h"
#include "steplimits.h"

#include <utility>

namespace {

// How often a lost link is tried again while a safe state waits for it.
constexpr int RETRY_MS = 200;

} // namespace

RunSafety::RunSafety(Session& session, QObject* parent) : QObject(parent), session_(session) {
    retry_.setInterval(RETRY_MS);
    connect(&retry_, &QTimer::timeout, this, [this] { retry(); });
    connect(&guard_, &SafetyGuard::ready, this, [this] {
        // Dropping onFailed_ marks the guard as answered: guardEnded then treats an end as
        // mid-run. onReady_ is emptied before the call, so a callback that arms again does not
        // lose its new callbacks.
        onFailed_ = nullptr;
        if (const auto ready = std::exchange(onReady_, nullptr))
            ready();
    });
    connect(&guard_, &SafetyGuard::ended, this,
            [this](const QString& why, bool portGone) { guardEnded(why, portGone); });
}

RunSafety::~RunSafety() {
    if (!pending_)
        return;
    QByteArray bytes;
    for (const QByteArray& line : safeStateWireLines(session_.station))
        bytes += line + '\n';
    // The file's safe state passed the gate when it was read; one set since
    // that does not can only be said in the log now.
    try {
        session_.command().sendFirstOnOpen(bytes);
    } catch (const GateRefusal& refusal) {
        qWarning("SAFE STATE NOT SENT: %s", refusal.what());
    }
}

void RunSafety::attach(TestEngine& engine) {
    engine_ = &engine;
    engine.setSafeStateOnStop([this](const QString&) { return send(); });
}

QStringList RunSafety::stepRefusals(const RowTable& steps) const {
    if (!session_.station.fault.isEmpty())
        return {QStringLiteral("Station file refused: %1: %2")
                    .arg(session_.station.file, session_.station.fault)};
    return stepLimitRefusals(steps, session_);
}

bool RunSafety::guardWanted() const {
    // The guard holds a serial port's descriptor: a fake link has none.
    return session_.commandIsSerial() && session_.serialPort() && session_.station.guard &&
           !safeStateWireLines(session_.station).isEmpty();
}

void RunSafety::armGuard(const QString& program, std::function<void()> ready,
                         std::function<void(const QString& why)> failed) {
    onReady_ = nullptr;
    onFailed_ = nullptr;
    if (!guardWanted() || guard_.armed()) {
        ready();
        return;
    }
    QString why;
    if (!guard_.arm(program.isEmpty() ? guardProgramPath() : program,
                    session_.serialPort()->port().handle(), safeStateWireLines(session_.station),
                    &why)) {
        // Nothing is stored on this path, so failed runs once here and no later signal can call it
        // again.
        failed(why);
        return;
    }
    onReady_ = std::move(ready);
    onFailed_ = std::move(failed);
}

void RunSafety::guardEnded(const QString& why, bool portGone) {
    onReady_ = nullptr;
    // A waiting onFailed_ means the guard has not answered yet, so ready was not called and there
    // is no run to stop.
    if (const auto failed = std::exchange(onFailed_, nullptr)) {
        failed(why);
        return;
    }
    if (log)
        log(QStringLiteral("The guard process ended: ") + why);
    // A port that hung up ends the run through the link, with its reason.
    if (engine_ && !portGone)
        engine_->stopRun(QStringLiteral("the guard process ended (%1)").arg(why));
}

void RunSafety::disarmGuard() {
    guard_.disarm();
}

TestEngine::SafeStateOutcome RunSafety::send() {
    const QString text = safeStateText(session_.station);
    if (text.isEmpty())
        return {};
    try {
        sendSafeState(session_.command(), session_.station);
    } catch (const GateRefusal& refusal) {
        // Waiting would not help: the row says so at once.
        if (log)
            log(QStringLiteral("SAFE STATE NOT SENT: ") + refusal.message());
        return {QStringLiteral("not sent: ") + refusal.message(), true};
    } catch (const std::exception& e) {
        lastProblem_ = QString::fromLocal8Bit(e.what());
        if (log)
            log(QStringLiteral("Safe state not sent yet (%1): it goes when the link is back")
                    .arg(lastProblem_));
        pending_ = true;
        retry_.start();
        // The outcome is empty because the row comes later, from sent or giveUp.
        return {};
    }
    // Sent by the program itself: the guard has nothing left to do.
    guard_.disarm();
    if (log)
        log(QStringLiteral("Safe state sent: ") + text);
    return {QStringLiteral("sent: ") + text, false};
}

void RunSafety::retry() {
    Link& link = session_.command();
    QString why;
    // The timer repeats, so a failed open only records the reason and waits for the next turn, 200
    // ms later.
    if (!link.isOpen() && !link.open(&why)) {
        lastProblem_ = why;
        return;
    }
    try {
        sendSafeState(link, session_.station);
    } catch (const GateRefusal& refusal) {
        // Set before giveUp, which puts it in brackets after its reason.
        lastProblem_ = refusal.message();
        giveUp(QStringLiteral("the gate refuses it"));
        return;
    } catch (const std::exception& e) {
        lastProblem_ = QString::fromLocal8Bit(e.what());
        // Closing makes the next turn open the link afresh instead of sending into one that just
        // failed.
        link.close();
        return;
    }
    sent(safeStateText(session_.station));
}

void RunSafety::sent(const QString& text) {
    retry_.stop();
    pending_ = false;
    if (log)
        log(QStringLiteral("Safe state sent when the link came back: ") + text);
    if (engine_)
        engine_->addSafeStateRow({QStringLiteral("sent when the link came back: ") + text, false});
}

void RunSafety::giveUp(const QString& reason) {
    // Without a waiting safe state lastProblem_ may stem from an earlier one, and the row would
    // report a miss that did not happen.
    if (!pending_)
        return;
    retry_.stop();
    pending_ = false;
    const QString text = QStringLiteral("not sent: %1 (%2)").arg(reason, lastProblem_);
    if (log)
        log(QStringLiteral("SAFE STATE NOT SENT: %1 (%2)").arg(reason, lastProblem_));
    if (engine_)
        engine_->addSafeStateRow({text, true});
}
