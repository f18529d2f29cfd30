// The test engine's link to the instruments through the main window's two
// serial ports and the command channel's GPIB device operations.
#pragma once

#include "testengine.h"

#include <functional>

class ChannelTestLink : public TestLink {
public:
    // Raise ComPortError when the port does not exist or cannot send.
    void sendToSource(const QByteArray& line) override;
    void openInstrumentPort() override;
    bool instrumentPortOpen() override;
    std::int32_t instrumentPortNumber() override;
    void sendToInstrument(const QByteArray& line) override;
    void gpibNewDevice() override;
    void gpibOpenDevice(std::int32_t address, std::int32_t ioType) override;
    void gpibWrite(const QByteArray& line) override;
    QByteArray gpibRead() override;
};

// Calls onLost with a reason when the command port or the instrument port
// hangs up (an unplugged adapter, a closed pseudo-terminal). An empty
// function stops watching. Takes the ports' error events.
void watchPortsForHangUp(const std::function<void(const QString& reason)>& onLost);
