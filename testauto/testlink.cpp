#include "testlink.h"

#include "comport.h"
#include "gpiblink.h"
#include "guard.h"
#include "seriallink.h"
#include "session.h"

#include <utility>

namespace {

// The device operations of one step, on the GPIB worker.
class DeviceOps : public GpibDeviceOps {
public:
    DeviceOps(GpibDevice& device, QString name) : device_(device), name_(std::move(name)) {}
    void newDevice() override { device_.forget(); }
    void openDevice(std::int32_t address, std::int32_t ioType) override {
        device_.open(address, ioType, name_);
    }
    void write(const QByteArray& line) override { device_.write(line); }
    QByteArray read() override { return device_.read(); }

private:
    GpibDevice& device_;
    QString name_;
};

} // namespace

SessionTestLink::SessionTestLink(Session& session) : session_(session) {
    const auto lineFrom = [this](const QByteArray& line) {
        if (onLine_)
            tezGuard([&] { onLine_(line); });
    };
    QObject::connect(&session_.serial(), &Link::lineArrived, &context_, lineFrom);
    QObject::connect(&session_.instrument(), &Link::lineArrived, &context_, lineFrom);
    QObject::connect(&session_.serial(), &Link::hungUp, &context_, [this] {
        if (onLost_)
            onLost_(QStringLiteral("the source's port COM%1 hung up")
                        .arg(session_.serial().port().port()));
    });
    QObject::connect(&session_.instrument(), &Link::hungUp, &context_, [this] {
        if (onLost_)
            onLost_(QStringLiteral("the instrument port COM%1 hung up")
                        .arg(session_.instrument().port().port()));
    });
}

bool SessionTestLink::sourceReadsBack() const {
    return session_.command().readsBack();
}

bool SessionTestLink::busy() const {
    return session_.command().busy() || session_.gpib().busy() || session_.instrument().busy();
}

bool SessionTestLink::ask(bool instrument, const QByteArray& line, QObject* context,
                          AnswerDone done) {
    if (instrument)
        passGateIfSource(line);
    Link& link = instrument ? static_cast<Link&>(session_.instrument()) : session_.command();
    link.ask(line, context, [done = std::move(done)](const LinkAnswer& answer) {
        tezGuard([&] { done(answer.answered(), answer.line); });
    });
    return true;
}

void SessionTestLink::diagnostic(const QString& line) {
    emit session_.diagnostic(line);
}

void SessionTestLink::sendToSource(const QByteArray& line) {
    session_.command().send(line);
}

void SessionTestLink::openInstrumentPort() {
    session_.instrument().port().setOpen(true);
}

bool SessionTestLink::instrumentPortOpen() {
    return session_.instrument().isOpen();
}

std::int32_t SessionTestLink::instrumentPortNumber() {
    return session_.instrument().port().port();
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
                            std::function<void(const QString& reason)> onLost) {
    onLine_ = std::move(onLine);
    onLost_ = std::move(onLost);
}
