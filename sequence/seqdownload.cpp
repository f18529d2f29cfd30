#include "seqdownload.h"

#include "cp1252.h"
#include "seqfile.h"

#include <iterator>

namespace {

struct TCommandCode {
    const char* Word;
    const char* Code;
};

// Codes 2, 8, 9, 28 and 29 are not used by the source.
constexpr TCommandCode COMMAND_CODES[] = {
    {"FREQ", "1"},   {"UDC", "3"},     {"UAC", "4"},     {"RUAC", "5"},    {"RUDC", "6"},
    {"RFREQ", "7"},  {"UAC1", "10"},   {"UAC2", "11"},   {"UAC3", "12"},   {"RUAC1", "13"},
    {"RUAC2", "14"}, {"RUAC3", "15"},  {"UDC1", "16"},   {"UDC2", "17"},   {"UDC3", "18"},
    {"RUDC1", "19"}, {"RUDC2", "20"},  {"RUDC3", "21"},  {"FREQ1", "22"},  {"FREQ2", "23"},
    {"FREQ3", "24"}, {"RFREQ1", "25"}, {"RFREQ2", "26"}, {"RFREQ3", "27"}, {"PHAS1", "30"},
    {"PHAS2", "31"}, {"PHAS3", "32"},  {"RPHAS1", "33"}, {"RPHAS2", "34"}, {"RPHAS3", "35"},
    {"END", "255"},
};

const QString END_WORD = QStringLiteral("END");

// The step columns the first four sub-steps send, in sending order.
struct TValueCommand {
    const char* Keyword;
    std::int32_t Col;
};
constexpr TValueCommand VALUE_COMMANDS[] = {
    {"SEQ:TIME,", 1}, {"SEQ:VAL3,", 4}, {"SEQ:VAL1,", 3}, {"SEQ:VAL2,", 5}};

constexpr std::int32_t LAST_STEP = SEQ_ROW_COUNT - 1;

} // namespace

QString SequenceCommandCode(const QString& Word) {
    for (const TCommandCode& Entry : COMMAND_CODES)
        if (Word == QLatin1String(Entry.Word))
            return QLatin1String(Entry.Code);
    return Word;
}

QByteArray SequenceCommand(const char* Keyword, const QString& Argument) {
    return QByteArray(Keyword) + ToCp1252(Argument) + '\n';
}

QByteArray SequenceStopCommand(bool Serial) {
    return Serial ? QByteArray("SEQ:STOP,\n") : QByteArray("SEQ:STOP\n");
}

TRowTickAction SequenceRowTick(std::int32_t& N, std::int32_t& N1) {
    ++N;
    if (N < SEQ_ROW_COUNT) {
        N1 = 0;
        return TRowTickAction::StartRow;
    }
    return N == SEQ_ROW_COUNT ? TRowTickAction::SendCount : TRowTickAction::None;
}

TCommandTick SequenceCommandTick(std::int32_t& N, std::int32_t& N1, const TRowTable& Table) {
    ++N1;
    TCommandTick Tick;
    if (N1 >= 1 && N1 <= static_cast<std::int32_t>(std::size(VALUE_COMMANDS))) {
        const TValueCommand& Value = VALUE_COMMANDS[N1 - 1];
        Tick.Command = SequenceCommand(Value.Keyword, Table.Cells(Value.Col, N));
    } else if (N1 == 5) {
        const QString Word = Table.Cells(2, N);
        const QString CMD_OUT = SequenceCommandCode(Word);
        // "END" is checked before the first-row test: "END" in row 1 still
        // goes out as "SEQ:SET,".
        if (Word == END_WORD)
            N = LAST_STEP;
        if (N == 1)
            Tick.Command = SequenceCommand("SEQ:NEW,", CMD_OUT);
        else if (N < SEQ_ROW_COUNT)
            Tick.Command = SequenceCommand("SEQ:SET,", CMD_OUT);
        Tick.RowDone = true;
    }
    return Tick;
}
