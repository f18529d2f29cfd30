// The polling cycle of the main window as plain logic: one slot per tick of
// the 60 ms timer, the one-shot command in the end slot of a measurement
// cycle, and the automatic disconnect when the status query goes unanswered.
//
// GUI thread only. The tick talks to the transport through PollingLink so
// tests can drive it without a window or a port.
#pragma once

#include "querytable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Start of the measurement block minus 1; always 0.
extern std::int32_t MEAS_START;
// Last slot of the measurement block: 11 one-phase, 27 three-phase.
extern std::int32_t MEAS_END;
// Last slot of the parameter block: 45 one-phase, 63 three-phase.
extern std::int32_t PARA_END;
// The pending one-shot command; a newer one replaces one not yet sent.
extern bool DO_TIME_CMD;
extern QString TIME_CMD;
extern bool DO_IPCLR_CMD;
// The status query was sent and its answer has not been handled yet.
extern bool AUTO_DISCONNECT;

// The polling limits of the one- or three-phase layout.
void setMeasurementLayout(bool threePhase);

// Every global above back to its start value (for tests).
void resetPollingGlobals();

// What a tick does to the outside world. Each call may raise; that ends the
// tick where it stands.
class PollingLink {
public:
    virtual ~PollingLink() = default;
    // The disconnect action (switches the timer off).
    virtual void disconnectSource() = 0;
    // A table query whose answer is decoded for the present slot.
    virtual void sendQuery(const QByteArray& query) = 0;
    // A command without an answer (peak-current clear, one-shot command).
    virtual void sendCommand(const QByteArray& command) = 0;
};

class PollingCycle {
public:
    PollingCycle();

    // The state at creation: slot 0, counter 1, the table filled.
    void reset();
    // A connect restarts the cycle with the identification query.
    void startConnection() { CMD_COUNT = 30; }
    void tick(PollingLink& link);

    // Slot of the present tick; answers are read for this slot.
    std::int32_t CMD = 0;
    // Slot counter of the cycle.
    std::int32_t CMD_COUNT = 1;
    std::int32_t WAIT = 0;
    bool RECEIVED = false;
    bool SEND = false;
    CommandTable SCMD;
};
