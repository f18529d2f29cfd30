#include "testlink.h"

#include "channel.h"
#include "tezcomport.h"

namespace {

TTezComPort& Existing(TTezComPort* Port, const char* What) {
    if (!Port)
        throw ETezComPort(std::string("The ") + What + " port does not exist");
    return *Port;
}

} // namespace

void TChannelTestLink::SendToSource(const QByteArray& Line) {
    Existing(COMMAND_PORT, "command").SendStr(Line);
}

void TChannelTestLink::OpenInstrumentPort() {
    Existing(INSTRUMENT_PORT, "instrument").SetOpen(true);
}

bool TChannelTestLink::InstrumentPortOpen() {
    return INSTRUMENT_PORT && INSTRUMENT_PORT->Open();
}

std::int32_t TChannelTestLink::InstrumentPortNumber() {
    return INSTRUMENT_PORT ? INSTRUMENT_PORT->Port() : 0;
}

void TChannelTestLink::SendToInstrument(const QByteArray& Line) {
    Existing(INSTRUMENT_PORT, "instrument").SendStr(Line);
}

void TChannelTestLink::GpibNewDevice() {
    NewDevice();
}

void TChannelTestLink::GpibOpenDevice(std::int32_t Address, std::int32_t IoType) {
    OpenDevice(Address, IoType);
}

void TChannelTestLink::GpibWrite(const QByteArray& Line) {
    WriteCommand(Line);
}

QByteArray TChannelTestLink::GpibRead() {
    QByteArray Answer;
    ReadValue(Answer);
    return Answer;
}
