#include "testlink.h"

#include "channel.h"
#include "comport.h"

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

void ChannelTestLink::gpibNewDevice() {
    newDevice();
}

void ChannelTestLink::gpibOpenDevice(std::int32_t address, std::int32_t ioType) {
    openDevice(address, ioType);
}

void ChannelTestLink::gpibWrite(const QByteArray& line) {
    writeCommand(line);
}

QByteArray ChannelTestLink::gpibRead() {
    QByteArray answer;
    readValue(answer);
    return answer;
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
