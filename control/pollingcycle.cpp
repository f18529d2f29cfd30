/*
 * Steps the counter once per tick, moving it past skipped slots and wrapping it before anything is
 * sent. slot keeps the number this tick used, while slotCounter may already be set for the next.
 * Status results come in separately through statusAnswered.
 */
#include "pollingcycle.h"

#include "answermatcher.h"

PollingCycle::PollingCycle(const SourceProfile& profile) : profile_(profile) {
    reset();
}

void PollingCycle::reset() {
    slot = 0;
    slotCounter = 1;
    measurementStart = 0;
    setMeasurementLayout(true);
    peakClearPending = false;
    statusMisses = 0;
}

void PollingCycle::setMeasurementLayout(bool threePhase) {
    measurementEnd = profile_.measurementEnd(threePhase);
    parameterEnd = profile_.parameterEnd(threePhase);
}

void PollingCycle::tick(PollingLink& link) {
    ++slotCounter;
    // One-phase: the phase 2 and 3 measurements are skipped.
    if (slotCounter == measurementEnd + 1)
        slotCounter = profile_.peakClearSlot();
    if (slotCounter == profile_.opt1Slot() && !output1)
        ++slotCounter;
    if (slotCounter > parameterEnd)
        slotCounter = measurementStart + 1;
    slot = slotCounter;
    if (slotCounter <= measurementEnd || slotCounter >= profile_.identificationSlot())
        link.sendQuery(slotCounter, query(slotCounter));
    if (slotCounter == profile_.peakClearSlot() && peakClearPending) {
        link.sendCommand(query(slotCounter));
        // Cleared after the send, so a send that raises leaves the clear pending.
        peakClearPending = false;
    }
    if (slotCounter == profile_.oneShotSlot()) {
        // Set back before the call, so the cycle restarts at the measurements even if sending
        // raises. After a successful one-shot the next tick steps to the slot following the
        // options.
        slotCounter = measurementStart;
        // Every parameter is read back next, so the fields show what the
        // source accepted.
        if (link.sendOneShot())
            slotCounter = profile_.optionsSlot();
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

// A negative previousMs means no earlier tick. With a 60 ms tick, a gap of 62 ms is on time and 63
// ms is late.
bool PollingCycle::tickLate(std::int64_t previousMs, std::int64_t nowMs) {
    return previousMs >= 0 && nowMs - previousMs > AnswerMatcher::TICK_MS + LATE_TICK_MS;
}
