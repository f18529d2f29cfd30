// A polling link that goes nowhere: the benchmarks that drive the polling
// cycle by hand need its slots, not the wire.
#pragma once

#include "pollingcycle.h"

class NullLink : public PollingLink {
public:
    void disconnectSource() override {}
    void sendQuery(std::int32_t, const QByteArray&) override {}
    void sendCommand(const QByteArray&) override {}
    bool sendOneShot() override { return false; }
};
