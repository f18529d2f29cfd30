/*
 * Turns the step table into "SEQ:" commands, one per tick. The functions hold no state: the caller
 * keeps row and step and passes them in. A row tick selects the next row and resets step, then
 * command ticks walk through its sub-steps until rowDone. An "END" command jumps row to the last
 * step, so the next row tick asks for the repeat count.
 */
#include "seqdownload.h"

#include "cp1252.h"
#include "seqfile.h"

#include <iterator>

namespace {

struct CommandCode {
    const char* word;
    const char* code;
};

// Codes 2, 8, 9, 28 and 29 are not used by the source.
constexpr CommandCode COMMAND_CODES[] = {
    {"FREQ", "1"},   {"UDC", "3"},     {"UAC", "4"},     {"RUAC", "5"},    {"RUDC", "6"},
    {"RFREQ", "7"},  {"UAC1", "10"},   {"UAC2", "11"},   {"UAC3", "12"},   {"RUAC1", "13"},
    {"RUAC2", "14"}, {"RUAC3", "15"},  {"UDC1", "16"},   {"UDC2", "17"},   {"UDC3", "18"},
    {"RUDC1", "19"}, {"RUDC2", "20"},  {"RUDC3", "21"},  {"FREQ1", "22"},  {"FREQ2", "23"},
    {"FREQ3", "24"}, {"RFREQ1", "25"}, {"RFREQ2", "26"}, {"RFREQ3", "27"}, {"PHAS1", "30"},
    {"PHAS2", "31"}, {"PHAS3", "32"},  {"RPHAS1", "33"}, {"RPHAS2", "34"}, {"RPHAS3", "35"},
    {"END", "255"},
};

// Shared by the row count and the command tick, so both stop at the same word.
const QString END_WORD = QStringLiteral("END");

// The step columns the first four sub-steps send, in sending order.
struct ValueCommand {
    const char* keyword;
    std::int32_t col;
};
// Indexed by step - 1. Column 4 goes out before column 3, so the order here matters.
constexpr ValueCommand VALUE_COMMANDS[] = {
    {"SEQ:TIME,", 1}, {"SEQ:VAL3,", 4}, {"SEQ:VAL1,", 3}, {"SEQ:VAL2,", 5}};

// SEQ_ROW_COUNT includes the title row.
constexpr std::int32_t LAST_STEP = SEQ_ROW_COUNT - 1;

} // namespace

// The match is exact, case included: "UAC1" gives "10", while "uac1" comes back unchanged.
QString sequenceCommandCode(const QString& word) {
    for (const CommandCode& entry : COMMAND_CODES)
        if (word == QLatin1String(entry.word))
            return QLatin1String(entry.code);
    return word;
}

QByteArray sequenceCommand(const char* keyword, const QString& argument) {
    return QByteArray(keyword) + toCp1252(argument) + '\n';
}

QByteArray sequenceStopCommand(bool serialLine) {
    return serialLine ? QByteArray("SEQ:STOP,\n") : QByteArray("SEQ:STOP\n");
}

std::int32_t sequenceRowsToSend(const RowTable& table) {
    for (std::int32_t row = 1; row <= LAST_STEP; ++row)
        if (table.cells(2, row) == END_WORD)
            return row;
    return LAST_STEP;
}

// row starts at 0 so that the first tick selects row 1.
RowTickAction sequenceRowTick(std::int32_t& row, std::int32_t& step) {
    ++row;
    if (row < SEQ_ROW_COUNT) {
        step = 0;
        return RowTickAction::StartRow;
    }
    // SendCount is returned once, as row reaches SEQ_ROW_COUNT; later ticks give None.
    return row == SEQ_ROW_COUNT ? RowTickAction::SendCount : RowTickAction::None;
}

CommandTick sequenceCommandTick(std::int32_t& row, std::int32_t& step, const RowTable& table) {
    // The row tick left step at 0, so the first sub-step is 1. Beyond 5 the result is empty and
    // rowDone stays false.
    ++step;
    CommandTick tick;
    if (step >= 1 && step <= static_cast<std::int32_t>(std::size(VALUE_COMMANDS))) {
        const ValueCommand& value = VALUE_COMMANDS[step - 1];
        tick.command = sequenceCommand(value.keyword, table.cells(value.col, row));
    } else if (step == 5) {
        const QString word = table.cells(2, row);
        const QString code = sequenceCommandCode(word);
        // "END" is checked before the first-row test: "END" in row 1 still
        // goes out as "SEQ:SET,".
        if (word == END_WORD)
            row = LAST_STEP;
        // Row 1 opens a new sequence, later rows add to it.
        if (row == 1)
            tick.command = sequenceCommand("SEQ:NEW,", code);
        else if (row < SEQ_ROW_COUNT)
            tick.command = sequenceCommand("SEQ:SET,", code);
        tick.rowDone = true;
    }
    return tick;
}
