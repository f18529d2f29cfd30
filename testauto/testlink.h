// The test engine's link to the instruments through the main window's two
// serial ports and the command channel's GPIB device operations.
#pragma once

#include "testengine.h"

class TChannelTestLink : public TTestLink {
public:
    // Raise ETezComPort when the port does not exist or cannot send.
    void SendToSource(const QByteArray& Line) override;
    void OpenInstrumentPort() override;
    bool InstrumentPortOpen() override;
    std::int32_t InstrumentPortNumber() override;
    void SendToInstrument(const QByteArray& Line) override;
    void GpibNewDevice() override;
    void GpibOpenDevice(std::int32_t Address, std::int32_t IoType) override;
    void GpibWrite(const QByteArray& Line) override;
    QByteArray GpibRead() override;
};
