// The sequence table's contents and files: its defaults, the ".seq" file
// (one line per step, six cells joined by ";") and the CSV export. Files are
// Windows-1252 text with CR LF line ends.
#pragma once

#include "csvcell.h"

#include "blockedit.h"
#include "rowtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

constexpr std::int32_t SEQ_COL_COUNT = 6;
constexpr std::int32_t SEQ_ROW_COUNT = 51; // title row and 50 steps

// The words offered in the "Command" column, in the order shown.
const QStringList& sequencePickList();

// Titles in row 0; in every step row its number and the default step.
void fillSequenceDefaults(RowTable& table);
// Columns 1 to 5 of a step row that has not been edited.
const QStringList& sequenceDefaultStep();
// How the block edits treat the sequence table.
const BlockEditRules& sequenceBlockRules();

// The six cells of one file line: split at the first five ";", everything
// after the fifth (further ";" included) is the last cell. A line with fewer
// separators fills the cells it has and leaves the rest empty.
QStringList splitSequenceLine(const QString& line);

// The ".seq" file of the step rows and the CSV export of the whole table.
QByteArray sequenceFileBytes(const RowTable& table);
QByteArray sequenceCsvBytes(const RowTable& table);

// Loads the lines of a ".seq" file into step rows 1, 2, ... (as many as the
// table has); rows without a line keep their contents. A line whose time
// cell is malformed is still loaded, after reportError("Read Error Time !").
// Raises FileError when the file cannot be read; rows loaded before stay.
void readSequenceFile(const QString& fileName, RowTable& table,
                      const std::function<void(const QString& message)>& reportError);
// The same for the file's bytes.
void loadSequenceBytes(const QByteArray& bytes, RowTable& table,
                       const std::function<void(const QString& message)>& reportError);
void writeSequenceFile(const QString& fileName, const RowTable& table);
void exportSequenceCsv(const QString& fileName, const RowTable& table);
