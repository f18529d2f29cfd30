#include "testlink.h"

#include "channel.h"
#include "comport.h"

namespace {

ComPort& existing(ComPort* port, const char* what) {
    if (!port)
        throw ComPortError(std::string("The ") + what + " port does not exist");
    return *port;
}

} // namespace

void ChannelTestLink::sendToSource(const QByteArray& line) {
    existing(COMMAND_PORT, "command").sendStr(line);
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
    existing(INSTRUMENT_PORT, "instrument").sendStr(line);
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
