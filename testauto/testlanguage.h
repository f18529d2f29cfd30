// The language of the test table's "Command" column: the keywords the engine
// handles itself, the multimeter keywords, the instrument prefixes "@COM"
// and "@GPIB", and the substitution of user variables into command lines.
// Keywords are matched against the whole cell, exactly and case-sensitively;
// any other text is a command line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

enum class KeywordKind {
    Goto,       // Value 1 = target step, Value 3 = number of jumps
    Pause,      // pauses the run; the text is then sent like any command
    End,        // "END", "SEND": end of the test
    ExtTime,    // a measuring system this program does not have
    UacTime,    // waits for Value 1 ms since "@STARTTIME", then is sent
    SysTime,    // reports the time of day
    StartTime,  // starts the stopwatch
    ReadTime,   // reports the stopwatch's seconds
    MsgVar,     // asks the operator for a variable
    SetVar,     // variable := Value 1
    AddVar,     // variable := variable + Value 1
    SubVar,     // variable := variable - Value 1, at least 0
    Multimeter, // a line on the instrument port, then the keyword to the source
};

// The longest wait a "UACTIME" step may ask for: a day.
constexpr std::int32_t MAX_UAC_TIME_MS = 24 * 60 * 60 * 1000;

struct Keyword {
    QString text;
    KeywordKind kind;
    // Handled inside the engine: nothing is sent for the step.
    bool internal;
    // The user variable of the variable keywords (1 to 10), else 0.
    std::int32_t var;
    // The line the multimeter keywords send on the instrument port.
    QByteArray instrumentLine;
};

// Every keyword of the language, in the order the engine tests them.
const QList<Keyword>& testKeywords();
// The keyword the cell is, or nullptr for a command line.
const Keyword* findKeyword(const QString& cell);

// "@COM" + two-digit port + one separator + command.
bool isComCell(const QString& cell);
// "@GPIB" + two-digit address + one separator + command.
bool isGpibCell(const QString& cell);
// The port or address of such a cell (a text that is no number counts as
// 0), clamped to 1 .. 30.
std::int32_t instrumentNumber(const QString& cell);
// The command part of such a cell.
QString instrumentCommand(const QString& cell);

// The command line of a cell: when its first "@" starts "@VAR01" to
// "@VAR10", the text before it followed by the variable's value (from
// Variables, "@VAR01" first) with one decimal, at least 3 characters wide
// (the text after the tag is dropped); otherwise the cell unchanged.
QString substituteVariables(const QString& cell, const std::array<double, 10>& variables);

// Whether a command line expects an answer: it ends in "?". An empty line
// is no query.
bool isQuery(const QString& commandLine);
