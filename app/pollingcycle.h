// The polling cycle of the main window as plain logic: one slot per tick of
// the 60 ms timer, the one-shot command in the end slot of a measurement
// cycle, and the automatic disconnect when the status query goes unanswered
// three times in a row.
//
// GUI thread only. The tick talks to the transport through PollingLink so
// tests can drive it without a window or a port.
#pragma once

#include "querytable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct SourceIdentity;

// What a tick does to the outside world. Each call may raise; that ends the
// tick where it stands.
class PollingLink {
public:
    virtual ~PollingLink() = default;
    // The disconnect action (switches the timer off).
    virtual void disconnectSource() = 0;
    // A table query whose answer is decoded for the slot it was sent for.
    virtual void sendQuery(const QByteArray& query) = 0;
    // A command without an answer (peak-current clear, one-shot command).
    virtual void sendCommand(const QByteArray& command) = 0;
};

class PollingCycle {
public:
    // How long a polling query waits for its answer on a line link. An
    // answer takes at most ~30 ms on the wire at 19200 baud; the rest is room
    // for a busy machine, so a slow program is not taken for a silent source.
    static constexpr int ANSWER_TIMEOUT_MS = 250;
    // Status answers missed in a row that end the connection.
    static constexpr int STATUS_MISSES_TO_DISCONNECT = 3;
    // A tick this much later than its time restarts the tick timer from now,
    // so the ticks after it are not early.
    static constexpr int LATE_TICK_MS = 2;

    // Identity tells whether the source has the OT1 option (its slot is
    // skipped otherwise).
    explicit PollingCycle(const SourceIdentity& identity);

    // The state at creation: slot 0, counter 1, the table filled, the
    // three-phase layout, nothing pending.
    void reset();
    // A connect restarts the cycle with the identification query.
    void startConnection() { slotCounter = 30; }
    // The polling limits of the one- or three-phase layout.
    void setMeasurementLayout(bool threePhase);
    // The one-shot command of the end slot; it replaces one not yet sent.
    void queueCommand(const QString& command) {
        timeCommand = command;
        timeCommandPending = true;
    }
    // Nothing the operator set is sent any more (a lost link).
    void dropPendingCommands();
    void tick(PollingLink& link);
    // The status query got its answer (true) or none that fits (false). The
    // third miss in a row disconnects through Link.
    void statusAnswered(bool answered, PollingLink& link);
    // A tick running at NowMs after the previous one at PreviousMs is late:
    // its timer should count the next tick from now.
    static bool tickLate(std::int64_t previousMs, std::int64_t nowMs);
    const SourceIdentity& identity() const { return identity_; }

    // Slot of the present tick; answers are read for this slot.
    std::int32_t slot = 0;
    // Slot counter of the cycle.
    std::int32_t slotCounter = 1;
    CommandTable queries;

    // Start of the measurement block minus 1; always 0.
    std::int32_t measurementStart = 0;
    // Last slot of the measurement block: 11 one-phase, 27 three-phase.
    std::int32_t measurementEnd = 27;
    // Last slot of the parameter block: 45 one-phase, 63 three-phase.
    std::int32_t parameterEnd = 63;
    // The pending one-shot command; a newer one replaces one not yet sent.
    bool timeCommandPending = false;
    QString timeCommand;
    bool peakClearPending = false;
    // Status answers missed in a row.
    std::int32_t statusMisses = 0;

private:
    const SourceIdentity& identity_;
};
