// Downloading the sequence table into the source: a row clock (600 ms) and
// a command clock (60 ms) that sends each row's five "SEQ:" commands, then
// the repeat count. Nothing is read back.
#pragma once

#include "rowtable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The code a "Command" cell is sent as; a cell that is none of the words
// (the empty entry included) is sent as it stands.
QString sequenceCommandCode(const QString& word);

// Keyword, argument and line end, as one command for the source.
QByteArray sequenceCommand(const char* keyword, const QString& argument);
// "Stop SEQ": the source expects the comma on its serial line only.
QByteArray sequenceStopCommand(bool serialLine);

enum class RowTickAction {
    None,
    StartRow,  // reset Step and run the command clock for row Row
    SendCount, // every row is sent: stop the row clock, send the count
};

// How many rows a download sends: up to and with the first "END" row, all
// of them without one.
std::int32_t sequenceRowsToSend(const RowTable& table);

// Row clock: advances Row to the next row.
RowTickAction sequenceRowTick(std::int32_t& row, std::int32_t& step);

struct CommandTick {
    QByteArray command;   // empty when this tick sends nothing
    bool rowDone = false; // the command clock stops
};

// Command clock: advances Step and gives the command of that sub-step of
// row Row: time, frequency, value 1, value 2, then the command code
// ("SEQ:NEW," for row 1, "SEQ:SET," after it). "END" sends code 255 and
// makes row Row the last one sent.
CommandTick sequenceCommandTick(std::int32_t& row, std::int32_t& step, const RowTable& table);
