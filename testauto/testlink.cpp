#include "testlink.h"

#include "clock.h"
#include "comport.h"
#include "gpiblink.h"
#include "guard.h"
#include "seriallink.h"
#include "session.h"
#include "sourcecontroller.h"
#include "sourcegate.h"

#include <algorithm>
#include <utility>

namespace {

// The device operations of one step, on the GPIB worker.
class DeviceOps : public GpibDeviceOps {
public:
    // Keeps a reference to the device, so an object of this class must not outlive the job it is
    // created in.
    DeviceOps(GpibDevice& device, QString name) : device_(device), name_(std::move(name)) {}
    void newDevice() override { device_.forget(); }
    void openDevice(std::int32_t address, std::int32_t ioType) override {
        // The name is the one captured when the step was posted, whichever address the step opens.
        device_.open(address, ioType, name_);
    }
    void write(const QByteArray& line) override { device_.write(line); }
    QByteArray read() override { return device_.read(); }

private:
    GpibDevice& device_;
    QString name_;
};

} // namespace

const QString SessionTestLink::SENDER = QStringLiteral("test run");

SessionTestLink::SessionTestLink(SourceController& controller)
    : controller_(controller), session_(controller.session()) {
    const auto lineFrom = [this](const QByteArray& line) {
        if (onLine_)
            tezGuard([&] { onLine_(line); });
    };
    QObject::connect(&session_.serial(), &Link::lineArrived, &context_, lineFrom);
    QObject::connect(&session_.instrument(), &Link::lineArrived, &context_, lineFrom);
    QObject::connect(&session_.serial(), &Link::hungUp, &context_, [this] {
        if (onLost_)
            onLost_(QStringLiteral("the source's port %1 hung up").arg(session_.serial().name()));
    });
    QObject::connect(&session_.instrument(), &Link::hungUp, &context_, [this] {
        if (onLost_)
            onLost_(
                QStringLiteral("the instrument port %1 hung up").arg(session_.instrument().name()));
    });
}

SessionTestLink::~SessionTestLink() {
    if (controller_.runOwner() == SENDER)
        controller_.setRunOwner(QString());
}

bool SessionTestLink::sourceReadsBack() const {
    return session_.command().readsBack();
}

bool SessionTestLink::busy() const {
    // Only the bus's calls hold the run: a line link's query waits for its
    // answer while the run goes on, and the run never waits for a serial
    // answer past its step.
    return session_.gpib().busy();
}

bool SessionTestLink::ask(bool instrument, const QByteArray& line, QObject* context,
                          AnswerDone done, int timeoutMs) {
    if (instrument)
        passGateIfSource(line);
    auto answered = [done = std::move(done)](const LinkAnswer& answer) {
        tezGuard([&] { done(answer); });
    };
    // The query lives within its step: it goes and is answered by then, or
    // it does not go, and no later step's line waits behind it. A
    // millisecond early, so the link's word on it is in before the run
    // moves on.
    const std::int64_t deadlineMs = session_.clock().monotonicMs() + std::max(timeoutMs - 1, 1);
    if (instrument)
        session_.instrument().askWhenFree(line, context, std::move(answered), timeoutMs,
                                          deadlineMs);
    else
        controller_.submitQuery(line, SENDER, context, std::move(answered), timeoutMs, deadlineMs);
    return true;
}

void SessionTestLink::diagnostic(const QString& line) {
    emit session_.diagnostic(line);
}

void SessionTestLink::sendToSource(const QByteArray& line) {
    try {
        controller_.sendCommand(line, SENDER, &context_, [this](const CommandResult& result) {
            if (!result.sent() && onNotSent_)
                tezGuard([&] { onNotSent_(result.reason); });
        });
    } catch (const ComPortError&) {
        throw;
    } catch (const std::runtime_error& refused) {
        // The run owns the source, so only the gate refuses its lines.
        throw GateRefusal(QString::fromUtf8(refused.what()));
    }
}

void SessionTestLink::dropWaitingLines() {
    controller_.dropLinesOf(SENDER, QStringLiteral("the run was stopped"));
}

void SessionTestLink::openInstrumentPort() {
    QString why;
    if (!session_.instrument().open(&why))
        throw ComPortError(why.toStdString());
}

bool SessionTestLink::instrumentPortOpen() {
    return session_.instrument().isOpen();
}

std::int32_t SessionTestLink::instrumentPortNumber() {
    return session_.instrumentPortNumber();
}

void SessionTestLink::sendToInstrument(const QByteArray& line) {
    passGateIfSource(line);
    session_.instrument().send(line);
}

void SessionTestLink::passGateIfSource(const QByteArray& line) {
    if (session_.instrumentIsSource())
        session_.gate().pass(line);
}

void SessionTestLink::gpibStep(const GpibStepCall& step,
                               std::function<void(const QByteArray& answer)> done) {
    GpibLink& gpib = session_.gpib();
    // The step writes on the device itself: a line that may reach the
    // source passes the gate here.
    if (!step.external || session_.gpibAddressIsSource(step.address))
        session_.gate().pass(step.line);
    GpibStepCall call = step;
    call.homeAddress = gpib.address();
    call.homeIoType = gpib.ioType();
    call.homeName = gpib.deviceName();
    gpib.post(
        [call](GpibDevice& device) {
            DeviceOps ops(device, call.homeName);
            return runGpibStep(call, ops);
        },
        &context_,
        [done = std::move(done)](const QByteArray& answer) { tezGuard([&] { done(answer); }); });
}

void SessionTestLink::watch(std::function<void(const QByteArray& line)> onLine,
                            std::function<void(const QString& reason)> onLost,
                            std::function<void(const QString& reason)> onNotSent) {
    onLine_ = std::move(onLine);
    onLost_ = std::move(onLost);
    onNotSent_ = std::move(onNotSent);
}

void SessionTestLink::runStarted(const ReportHeader& header) {
    controller_.setRunOwner(SENDER);
    if (next_)
        next_->runStarted(header);
}

void SessionTestLink::resultRowAdded(std::int32_t index, const QStringList& cells,
                                     const ResultNumbers& numbers) {
    if (next_)
        next_->resultRowAdded(index, cells, numbers);
}

void SessionTestLink::runEnded(std::int32_t failedResults, const QString& stopReason) {
    controller_.setRunOwner(QString());
    if (next_)
        next_->runEnded(failedResults, stopReason);
}

void SessionTestLink::reportSaved(const QString& fileName, const QByteArray& bytes) {
    if (next_)
        next_->reportSaved(fileName, bytes);
}
