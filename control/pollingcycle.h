// The polling cycle as plain logic: one slot per tick of the 60 ms timer,
// the one-shot commands in the end slot of a measurement cycle, the
// peak-current clear in its own slot, and the automatic disconnect when the
// status query goes unanswered three times in a row. The slots and their
// queries come from the profile.
//
// GUI thread only. The tick talks to the transport through PollingLink so
// tests can drive it without a controller or a port.
#pragma once

#include "sourceprofile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// What a tick does to the outside world. Each call may raise; that ends the
// tick where it stands.
class PollingLink {
public:
    virtual ~PollingLink() = default;
    // The disconnect action (the status query went unanswered).
    virtual void disconnectSource() = 0;
    // A table query whose answer is read for the slot it was sent for.
    virtual void sendQuery(std::int32_t slot, const QByteArray& query) = 0;
    // A command without an answer (the peak-current clear).
    virtual void sendCommand(const QByteArray& command) = 0;
    // The end slot: the one-shot commands pending, if any; true when one
    // went (the parameters are read back next).
    virtual bool sendOneShot() = 0;
};

class PollingCycle {
public:
    // Status answers missed in a row that end the connection.
    static constexpr int STATUS_MISSES_TO_DISCONNECT = 3;
    // A tick this much later than its time restarts the tick timer from now,
    // so the ticks after it are not early.
    static constexpr int LATE_TICK_MS = 2;

    explicit PollingCycle(const SourceProfile& profile = SourceProfile::tez());

    // The state at creation: slot 0, counter 1, the three-phase limits,
    // nothing pending.
    void reset();
    // A connect restarts the cycle with the identification query.
    void startConnection() { slotCounter = profile_.identificationSlot() - 1; }
    // The polling limits of the one- or three-phase layout.
    void setMeasurementLayout(bool threePhase);
    // Whether the source has the option of output 1 (its slot is polled).
    void setOutput1(bool on) { output1 = on; }
    void tick(PollingLink& link);
    // The status query got its answer (true) or none that fits (false). The
    // third miss in a row disconnects through Link.
    void statusAnswered(bool answered, PollingLink& link);
    // A tick running at NowMs after the previous one at PreviousMs is late:
    // its timer should count the next tick from now.
    static bool tickLate(std::int64_t previousMs, std::int64_t nowMs);
    const SourceProfile& profile() const { return profile_; }
    // The query of Slot; empty where the slot sends none.
    const QByteArray& query(std::int32_t slot) const { return profile_.entry(slot).query; }
    // The slot is the last of the measurement block.
    bool endsMeasurements(std::int32_t slot) const { return slot == measurementEnd; }

    // Slot of the present tick.
    std::int32_t slot = 0;
    // Slot counter of the cycle.
    std::int32_t slotCounter = 1;

    // Start of the measurement block minus 1; always 0.
    std::int32_t measurementStart = 0;
    // Last slot of the measurement block: 11 one-phase, 27 three-phase.
    std::int32_t measurementEnd = 27;
    // Last slot of the parameter block: 45 one-phase, 63 three-phase.
    std::int32_t parameterEnd = 63;
    bool peakClearPending = false;
    bool output1 = false;
    // Status answers missed in a row.
    std::int32_t statusMisses = 0;

private:
    const SourceProfile& profile_;
};
