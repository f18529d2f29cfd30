// The test table's contents and its ".tst" file: the defaults of a fresh
// table, the rules of the block edits on it, and the file's writer and
// reader. Files are Windows-1252 text with CR LF line ends; cells are
// written as they stand, joined by ";".
#pragma once

#include "blockedit.h"
#include "rowtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

constexpr std::int32_t TEST_COL_COUNT = 10;
constexpr std::int32_t TEST_ROW_COUNT = 201; // title row and 200 steps
constexpr std::int32_t TEST_LAST_STEP = TEST_ROW_COUNT - 1;

// Columns of the step table.
enum TestColumn : std::int32_t {
    COL_NR = 0,
    COL_TIME = 1,
    COL_COMMAND = 2,
    COL_VALUE1 = 3,
    COL_VALUE2 = 4,
    COL_VALUE3 = 5,
    COL_LOWER = 6,
    COL_UPPER = 7,
    COL_COMMENT = 8,
    COL_SHOW = 9,
};

const QStringList& testTableTitles();
// Columns 1 to 9 of a step row that has not been edited.
const QStringList& testDefaultStep();
// Titles in row 0; in every step row its number and the default step.
void fillTestDefaults(RowTable& table);
// How the block edits treat the test table.
const BlockEditRules& testBlockRules();

// A step cell cannot hold ";" or a line break: either would split the cell
// when the file is read back. Returns Text without them.
QString cleanStepCell(const QString& text);

// The header values kept with a test and its report.
struct TestHeader {
    QString reporter;
    QString unit;
    QString serial;
};

// The text after the first ";" of a header line; empty without one.
QString headerLineValue(const QString& line);

// The ten cells of a step line: cells 0 to 7 lie before and between the
// first eight ";"; with a ninth ";" cell 8 lies between the eighth and the
// ninth and cell 9 is the rest of the line (further ";" included), without
// one cell 8 is the rest and cell 9 is empty. Cells a shorter line does not
// reach are empty.
QStringList splitTestLine(const QString& line);

// The file: five header lines, then the step rows up to the first whose
// command is "END" (that one included), or all 200 without one.
QByteArray testFileBytes(const TestHeader& header, const RowTable& table);

struct TestFileContent {
    TestHeader header;
    QList<QStringList> steps; // ten cells each, at most the table's steps
    std::int32_t leftOut = 0; // step lines past the table's last row
};

// Reads the bytes of a ".tst" file; maxSteps lines are kept as steps.
TestFileContent parseTestFile(const QByteArray& bytes, std::int32_t maxSteps = TEST_LAST_STEP);

// Where a step's whole-number cell is read by the run: "Step 6, Value 3".
QString stepCellName(std::int32_t row, std::int32_t col);

// The whole-number cells of Steps (rows 1, 2, ...) that the run would read as
// 0 because they do not fit 32 bits, one message each: "Value 1" and
// "Value 3" (the target and count of "GOTO", a failed limit's jump targets)
// of every step but the variable keywords and "UACTIME".
QStringList stepNumberProblems(const QList<QStringList>& steps);

// The largest ".tst" file read: 200 steps with long comments fit many times
// over, and anything larger is refused before it takes the memory.
inline constexpr qint64 MAX_TEST_FILE_BYTES = 4 * 1024 * 1024;

// Why the step lines of Bytes cannot be a whole test, empty when they can,
// naming the line: a line up to the first "END" that does not read as a step
// (fewer than eight ";"), or a file of fewer than maxSteps step lines that
// ends without an "END" (it was cut short).
QString testStepsProblem(const QByteArray& bytes, std::int32_t maxSteps = TEST_LAST_STEP);

// Why Bytes cannot be run as a test, empty when they can: an empty file, a
// report, a first line other than "Test-File:", no step before "END", more
// than maxSteps step lines, a step lines problem (above), or a step number
// problem (above).
QString testFileProblem(const QByteArray& bytes, std::int32_t maxSteps = TEST_LAST_STEP);

// Writes the steps into rows 1, 2, ... (rows after the last keep their
// contents). A step whose time cell lacks "." as 3rd, 6th or 9th character
// is still loaded, after reportError("Read Error Time !"); so is one with a
// step number problem, after reportError with its message.
void loadTestSteps(const TestFileContent& content, RowTable& table,
                   const std::function<void(const QString& message)>& reportError);

// Reads a ".tst" file into the table and returns its header and how many
// step lines did not fit. Raises FileError when it cannot be read, is larger
// than MAX_TEST_FILE_BYTES or has a step lines problem; the table is then
// left as it was.
TestFileContent readTestFile(const QString& fileName, RowTable& table,
                             const std::function<void(const QString& message)>& reportError);
// Raises FileError; a failed write leaves the previous file.
void writeTestFile(const QString& fileName, const TestHeader& header, const RowTable& table);
