/*
 * Steps a slot counter once per tick and sends what that slot calls for through PollingLink. The
 * measurement block comes first, then the slots for pending commands; a one-shot command sent
 * there diverts the counter into a parameter read-back before measuring resumes. Missed status
 * answers are counted apart from the ticks.
 */
#include "pollingcycle.h"

#include "answermatcher.h"
#include "cp1252.h"
#include "identity.h"

PollingCycle::PollingCycle(const SourceIdentity& identity) : identity_(identity) {
    reset();
}

void PollingCycle::reset() {
    slot = 0;
    slotCounter = 1;
    queries = makeCommandTable();
    measurementStart = 0;
    setMeasurementLayout(true);
    dropPendingCommands();
    statusMisses = 0;
}

void PollingCycle::setMeasurementLayout(bool threePhase) {
    measurementEnd = threePhase ? 27 : 11;
    parameterEnd = threePhase ? 63 : 45;
}

void PollingCycle::dropPendingCommands() {
    timeCommandPending = false;
    timeCommand.clear();
    peakClearPending = false;
}

void PollingCycle::tick(PollingLink& link) {
    ++slotCounter;
    // One-phase: the phase 2 and 3 measurements are skipped.
    if (slotCounter == measurementEnd + 1)
        slotCounter = SLOT_IPCLEAR;
    if (slotCounter == SLOT_OT1 && !identity_.options.contains(QLatin1String("OT1")))
        ++slotCounter;
    // Tested after the OT1 skip, so a skip past the end wraps too; one-phase, 46 becomes 1.
    if (slotCounter > parameterEnd)
        slotCounter = measurementStart + 1;
    slot = slotCounter;
    if (slotCounter <= measurementEnd || slotCounter >= SLOT_IDN)
        link.sendQuery(queries[static_cast<std::size_t>(slotCounter)]);
    if (slotCounter == SLOT_IPCLEAR && peakClearPending) {
        link.sendCommand(queries[SLOT_IPCLEAR]);
        peakClearPending = false;
    }
    if (slotCounter == SLOT_ONE_SHOT) {
        // Set before the send: if that raises, the command stays pending and the next tick goes on
        // at slot 1.
        slotCounter = measurementStart;
        if (timeCommandPending) {
            link.sendCommand(toCp1252(timeCommand));
            timeCommandPending = false;
            // Read every parameter back next, so the fields show what the
            // source accepted.
            slotCounter = SLOT_OPTIONS;
        }
    }
}

void PollingCycle::statusAnswered(bool answered, PollingLink& link) {
    if (answered) {
        statusMisses = 0;
        return;
    }
    if (++statusMisses < STATUS_MISSES_TO_DISCONNECT)
        return;
    statusMisses = 0;
    link.disconnectSource();
}

// A negative previous time means no earlier tick. With 60 ms ticks a gap of 62 is on time, 63
// late.
bool PollingCycle::tickLate(std::int64_t previousMs, std::int64_t nowMs) {
    return previousMs >= 0 && nowMs - previousMs > AnswerMatcher::TICK_MS + LATE_TICK_MS;
}
