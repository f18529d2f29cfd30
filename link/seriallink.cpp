#include "seriallink.h"

#include "comport.h"
#include "linktext.h"
#include "portnames.h"
#include "portproblem.h"

#include <QCoreApplication>

#include <QFileInfo>

#include <utility>

SerialLink::SerialLink(std::int32_t portNumber, QObject* parent)
    : Link(parent), port_(new ComPort(this)) {
    port_->setPort(portNumber);
    port_->setBaudrate(19200);
    port_->setLineEnd("\r\n");
    port_->setLineMode(true);
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        finish({LinkAnswer::Outcome::TimedOut, {}});
    });
    // Errors inside a data handler are the port component's to drop.
    port_->setOnDataAvailable([this](ComPort*) { lineReceived(); });
    port_->setOnError([this](ComPort*, std::uint32_t error) { portError(error); });
}

SerialLink::~SerialLink() {
    // No answer may reach a half-destroyed link.
    port_->setOnDataAvailable({});
    port_->setOnError({});
}

QString SerialLink::name() const {
    return QStringLiteral("COM%1").arg(port_->port());
}

QString SerialLink::path() const {
    return tezPortDevicePath(port_->port());
}

QString SerialLink::pollingText(double cycleSeconds) const {
    // The link's target, so the status bar names the adapter.
    const QString device = QFileInfo(path()).canonicalFilePath();
    return serialPollingText(QString::number(port_->port()), device.isEmpty() ? path() : device,
                             cycleSeconds);
}

QString SerialLink::idleText() const {
    if (port_->open())
        return name() + ' ' + path() + " \u00b7 disconnected";
    return name() + ": not open (" + path() + ")";
}

bool SerialLink::open(QString* whyNot) {
    if (port_->open())
        return true;
    const QString device = path();
    // A device that is not there is not tried: the open would only fail.
    if (portPathProblem(device).isEmpty()) {
        try {
            port_->setOpen(true);
            return true;
        } catch (const ComPortError&) {
            // Looked into below.
        }
    }
    const PortProblem problem =
        describePortProblem(device, examinePort(device, QCoreApplication::applicationPid()));
    waitingHelps_ = problem.waitingHelps;
    if (whyNot)
        *whyNot = problem.text;
    return false;
}

bool SerialLink::isOpen() const {
    return port_->open();
}

void SerialLink::close() {
    finish({LinkAnswer::Outcome::Lost, {}});
    port_->setOpen(false);
}

void SerialLink::send(const QByteArray& command) {
    // A line written after a hang-up would vanish and the caller would go on
    // as if the source had taken it.
    if (port_->hungUp())
        throw ComPortError(QStringLiteral("%1 has hung up").arg(name()).toStdString());
    port_->sendStr(command);
}

void SerialLink::ask(const QByteArray& query, QObject* context, AnswerHandler done, int timeoutMs) {
    finish({LinkAnswer::Outcome::TimedOut, {}});
    send(query);
    waiter_ = Waiter{context, context != nullptr, std::move(done)};
    timeout_.start(timeoutMs > 0 ? timeoutMs : DEFAULT_TIMEOUT_MS);
}

void SerialLink::lineReceived() {
    const QByteArray line = port_->receiveStr();
    if (waiting())
        finish({LinkAnswer::Outcome::Answered, line});
    else
        emit lineArrived(line);
}

void SerialLink::portError(std::uint32_t error) {
    if ((error & ComPort::CE_HANGUP) == 0)
        return;
    finish({LinkAnswer::Outcome::Lost, {}});
    emit hungUp(QStringLiteral("%1 hung up").arg(name()));
}

void SerialLink::finish(LinkAnswer answer) {
    if (!waiting())
        return;
    timeout_.stop();
    // Taken out first: Done may ask the next query.
    Waiter waiter = std::move(waiter_);
    waiter_ = Waiter{};
    if (waiter.hasContext && !waiter.context)
        return;
    waiter.done(answer);
}
