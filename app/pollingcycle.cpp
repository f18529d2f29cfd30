#include "pollingcycle.h"

#include "cp1252.h"
#include "identity.h"

std::int32_t MEAS_START = 0;
std::int32_t MEAS_END = 27;
std::int32_t PARA_END = 63;
bool DO_TIME_CMD = false;
QString TIME_CMD;
bool DO_IPCLR_CMD = false;
bool AUTO_DISCONNECT = false;

void setMeasurementLayout(bool threePhase) {
    MEAS_END = threePhase ? 27 : 11;
    PARA_END = threePhase ? 63 : 45;
}

void resetPollingGlobals() {
    MEAS_START = 0;
    MEAS_END = 27;
    PARA_END = 63;
    DO_TIME_CMD = false;
    TIME_CMD.clear();
    DO_IPCLR_CMD = false;
    AUTO_DISCONNECT = false;
}

PollingCycle::PollingCycle() {
    reset();
}

void PollingCycle::reset() {
    CMD = 0;
    WAIT = 0;
    CMD_COUNT = 1;
    RECEIVED = false;
    SEND = false;
    SCMD = makeCommandTable();
}

void PollingCycle::tick(PollingLink& link) {
    RECEIVED = false;
    ++CMD_COUNT;
    // One-phase: the phase 2 and 3 measurements are skipped.
    if (CMD_COUNT == MEAS_END + 1)
        CMD_COUNT = SLOT_IPCLEAR;
    if (CMD_COUNT == SLOT_OT1 && !OPT_STR.contains(QLatin1String("OT1")))
        ++CMD_COUNT;
    if (CMD_COUNT == SLOT_STATUS)
        AUTO_DISCONNECT = true;
    // The status query of the previous tick went unanswered. The rest of the
    // tick still runs.
    if (CMD_COUNT == SLOT_STATUS + 1 && AUTO_DISCONNECT)
        link.disconnectSource();
    if (CMD_COUNT > PARA_END)
        CMD_COUNT = MEAS_START + 1;
    CMD = CMD_COUNT;
    if (CMD_COUNT <= MEAS_END || CMD_COUNT >= SLOT_IDN)
        link.sendQuery(SCMD[static_cast<std::size_t>(CMD_COUNT)]);
    if (CMD_COUNT == SLOT_IPCLEAR && DO_IPCLR_CMD) {
        link.sendCommand(SCMD[SLOT_IPCLEAR]);
        DO_IPCLR_CMD = false;
    }
    if (CMD_COUNT == SLOT_ONE_SHOT) {
        CMD_COUNT = MEAS_START;
        if (DO_TIME_CMD) {
            link.sendCommand(toCp1252(TIME_CMD));
            DO_TIME_CMD = false;
            // Read every parameter back next, so the fields show what the
            // source accepted.
            CMD_COUNT = SLOT_OPTIONS;
        }
    }
}
