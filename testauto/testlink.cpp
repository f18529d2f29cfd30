#include "testlink.h"

#include "channel.h"
#include "comport.h"
#include "gpibqueue.h"
#include "guard.h"

#include <utility>

namespace {

ComPort& existing(ComPort* port, const char* what) {
    if (!port)
        throw ComPortError(std::string("The ") + what + " port does not exist");
    return *port;
}

// A line written after a hang-up would vanish and the run would go on as if
// the unit had been set: that has to stop the run instead.
void sendOn(ComPort* port, const char* what, const QByteArray& line) {
    ComPort& existingPort = existing(port, what);
    if (existingPort.hungUp())
        throw ComPortError(std::string("The ") + what + " port COM" +
                           std::to_string(existingPort.port()) + " has hung up");
    existingPort.sendStr(line);
}

// The command channel's device operations, on the GPIB worker.
class ChannelOps : public GpibDeviceOps {
public:
    explicit ChannelOps(QString name) : name_(std::move(name)) {}
    void newDevice() override { ::newDevice(); }
    void openDevice(std::int32_t address, std::int32_t ioType) override {
        ::openDevice(address, ioType, name_);
    }
    void write(const QByteArray& line) override { writeCommand(line); }
    QByteArray read() override {
        QByteArray answer;
        readValue(answer);
        return answer;
    }

private:
    QString name_;
};

} // namespace

void ChannelTestLink::sendToSource(const QByteArray& line) {
    sendOn(COMMAND_PORT, "command", line);
}

void ChannelTestLink::openInstrumentPort() {
    existing(INSTRUMENT_PORT, "instrument").setOpen(true);
}

bool ChannelTestLink::instrumentPortOpen() {
    return INSTRUMENT_PORT && INSTRUMENT_PORT->open();
}

std::int32_t ChannelTestLink::instrumentPortNumber() {
    return INSTRUMENT_PORT ? INSTRUMENT_PORT->port() : 0;
}

void ChannelTestLink::sendToInstrument(const QByteArray& line) {
    sendOn(INSTRUMENT_PORT, "instrument", line);
}

void ChannelTestLink::gpibStep(const GpibStepCall& call,
                               std::function<void(const QByteArray& answer)> done) {
    GpibQueue::current().post(
        [call] {
            ChannelOps ops(call.homeName);
            return runGpibStep(call, ops);
        },
        &context_,
        [done = std::move(done)](const QByteArray& answer) { tezGuard([&] { done(answer); }); });
}

void watchPortsForHangUp(const std::function<void(const QString& reason)>& onLost) {
    for (ComPort* port : {COMMAND_PORT, INSTRUMENT_PORT}) {
        if (!port)
            continue;
        if (!onLost) {
            port->setOnError({});
            continue;
        }
        const QString name = port == COMMAND_PORT ? QStringLiteral("the source's port")
                                                  : QStringLiteral("the instrument port");
        port->setOnError([onLost, name](ComPort* sender, std::uint32_t error) {
            if (error & ComPort::CE_HANGUP)
                onLost(QStringLiteral("%1 COM%2 hung up").arg(name).arg(sender->port()));
        });
    }
}
