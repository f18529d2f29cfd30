#include "runsafety.h"

#include "comport.h"
#include "link.h"
#include "safestate.h"
#include "seriallink.h"
#include "session.h"
#include "steplimits.h"

namespace {

// How often a lost link is tried again while a safe state waits for it.
constexpr int RETRY_MS = 200;

} // namespace

RunSafety::RunSafety(Session& session, QObject* parent) : QObject(parent), session_(session) {
    retry_.setInterval(RETRY_MS);
    connect(&retry_, &QTimer::timeout, this, [this] { retry(); });
}

RunSafety::~RunSafety() {
    if (!pending_)
        return;
    QByteArray bytes;
    for (const QByteArray& line : safeStateWireLines(session_.station))
        bytes += line + '\n';
    session_.command().sendFirstOnOpen(bytes);
}

void RunSafety::attach(TestEngine& engine) {
    engine_ = &engine;
    engine.setSafeStateOnStop([this](const QString&) { return send(); });
    engine.setSourceCommandCheck(
        [this](const QString& line) { return sourceCommandRefusal(line, session_.station); });
}

QStringList RunSafety::stepRefusals(const RowTable& steps) const {
    return stepLimitRefusals(steps, session_.station);
}

bool RunSafety::armGuard(const QString& program, QString* whyNot) {
    const QList<QByteArray> lines = safeStateWireLines(session_.station);
    SerialLink* port = session_.serialPort();
    if (!session_.commandIsSerial() || !port || !session_.station.guard || lines.isEmpty())
        return true;
    return guard_.arm(program.isEmpty() ? guardProgramPath() : program, port->port().handle(),
                      lines, whyNot);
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
    } catch (const std::exception& e) {
        lastProblem_ = QString::fromLocal8Bit(e.what());
        if (log)
            log(QStringLiteral("Safe state not sent yet (%1): it goes when the link is back")
                    .arg(lastProblem_));
        pending_ = true;
        retry_.start();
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
    if (!link.isOpen() && !link.open(&why)) {
        lastProblem_ = why;
        return;
    }
    try {
        sendSafeState(link, session_.station);
    } catch (const std::exception& e) {
        lastProblem_ = QString::fromLocal8Bit(e.what());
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
