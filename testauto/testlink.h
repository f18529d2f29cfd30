// The test engine's link to the instruments through the main window's two
// serial ports and the command channel's GPIB device operations.
#pragma once

#include "testengine.h"

#include <QObject>

#include <functional>

// Thread rules: GUI thread only; the GPIB steps run on the program's GPIB
// queue, and a step's Done is dropped when the link is destroyed first.
class ChannelTestLink : public TestLink {
public:
    // Raise ComPortError when the port does not exist or cannot send.
    void sendToSource(const QByteArray& line) override;
    void openInstrumentPort() override;
    bool instrumentPortOpen() override;
    std::int32_t instrumentPortNumber() override;
    void sendToInstrument(const QByteArray& line) override;
    void gpibStep(const GpibStepCall& call,
                  std::function<void(const QByteArray& answer)> done) override;

private:
    // The context the step results are delivered through.
    QObject context_;
};

// Calls onLost with a reason when the command port or the instrument port
// hangs up (an unplugged adapter, a closed pseudo-terminal). An empty
// function stops watching. Takes the ports' error events.
void watchPortsForHangUp(const std::function<void(const QString& reason)>& onLost);
