// The polling query table: one query per slot of the cycle.
#pragma once

#include <QByteArray>

#include <array>

constexpr int SCMD_SIZE = 101;
// Slots with a fixed role in the cycle.
constexpr int SLOT_STATUS = 1;
constexpr int SLOT_IPCLEAR = 28;
constexpr int SLOT_ONE_SHOT = 29;
constexpr int SLOT_IDN = 31;
constexpr int SLOT_OPTIONS = 32;
constexpr int SLOT_OT1 = 33;

using CommandTable = std::array<QByteArray, SCMD_SIZE>;

// Entries 0 to 63 filled, the rest empty; every non-empty entry ends in "\n".
CommandTable makeCommandTable();
// The unit the answer to Slot carries after its number ("V", "mA" fits "A");
// "" for a bare number; nullptr where the answer fills no value field.
const char* slotAnswerUnit(int slot);
