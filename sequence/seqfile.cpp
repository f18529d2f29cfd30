/*
 * Supplies the default sequence table and converts tables to and from text. The sequence file
 * separates cells with semicolons, leaves out the titles and can be loaded again; the CSV export
 * uses commas and includes them. Writers build all the bytes in memory before handing them over,
 * and loading splits the bytes into lines and each line into fields for one row.
 */
#include "seqfile.h"

#include "atomicfile.h"
#include "blockedit.h"
#include "cp1252.h"
#include "textfile.h"

#include <QFile>

namespace {

// The position in the list is the column number, which the download code also relies on.
const QStringList SEQ_TITLES = {"Nr.", "Time", "Command", "Value 1", "Frequenz", "Value 2"};
// Columns 1 to 5 of a step row that has not been edited.
const QStringList SEQ_DEFAULT_STEP = {"00.00.00.000", "END", "0", "50", "0"};

// Set explicitly, so files are the same on every platform.
const QByteArray LINE_END = "\r\n";

} // namespace

// Built on the first call and shared afterwards. The empty entry is a real choice, which
// sequenceCommandCode passes on as it stands.
const QStringList& sequencePickList() {
    static const QStringList list = {
        "END",    "UAC",    "UDC",   "FREQ",  "RUAC",  "RUDC",   "RFREQ",  "",
        "UAC1",   "UAC2",   "UAC3",  "RUAC1", "RUAC2", "RUAC3",  "UDC1",   "UDC2",
        "UDC3",   "RUDC1",  "RUDC2", "RUDC3", "FREQ1", "FREQ2",  "FREQ3",  "RFREQ1",
        "RFREQ2", "RFREQ3", "PHAS1", "PHAS2", "PHAS3", "RPHAS1", "RPHAS2", "RPHAS3"};
    return list;
}

const QStringList& sequenceDefaultStep() {
    return SEQ_DEFAULT_STEP;
}

const BlockEditRules& sequenceBlockRules() {
    // Rows added after a delete are default steps, and a copy covers every column after the
    // number.
    static const BlockEditRules rules = {SEQ_DEFAULT_STEP, SEQ_COL_COUNT - 1, false, true, false};
    return rules;
}

void fillSequenceDefaults(RowTable& table) {
    for (std::int32_t col = 0; col < SEQ_TITLES.size(); ++col)
        table.setCells(col, 0, SEQ_TITLES[col]);
    for (std::int32_t row = 1; row < table.gridRowCount(); ++row) {
        table.setCells(0, row, rowNumberText(row));
        // The default list has no number column, so its entry 0 belongs in column 1.
        for (std::int32_t col = 1; col <= SEQ_DEFAULT_STEP.size(); ++col)
            table.setCells(col, row, SEQ_DEFAULT_STEP[col - 1]);
    }
}

QStringList splitSequenceLine(const QString& line) {
    // loadSequenceBytes reads SEQ_COL_COUNT fields without checking, so the list must have that
    // many.
    return splitFields(line, SEQ_COL_COUNT);
}

QByteArray sequenceFileBytes(const RowTable& table) {
    QByteArray bytes;
    for (std::int32_t row = 1; row < table.gridRowCount(); ++row) {
        QStringList cells;
        for (std::int32_t col = 0; col < SEQ_COL_COUNT; ++col)
            cells.append(table.cells(col, row));
        bytes += toCp1252(cells.join(QLatin1Char(';'))) + LINE_END;
    }
    return bytes;
}

QByteArray sequenceCsvBytes(const RowTable& table) {
    QByteArray bytes;
    // Starts at 0 to include the titles, and takes its width from the table rather than
    // SEQ_COL_COUNT.
    for (std::int32_t row = 0; row < table.gridRowCount(); ++row) {
        QStringList cells;
        for (std::int32_t col = 0; col < table.colCount(); ++col)
            cells.append(csvField(table.cells(col, row)));
        bytes += toCp1252(cells.join(QLatin1Char(','))) + LINE_END;
    }
    return bytes;
}

void readSequenceFile(const QString& fileName, RowTable& table,
                      const std::function<void(const QString& message)>& reportError) {
    loadSequenceBytes(readFileBytes(fileName), table, reportError);
}

void loadSequenceBytes(const QByteArray& bytes, RowTable& table,
                       const std::function<void(const QString& message)>& reportError) {
    const QStringList lines = splitFileLines(bytes);
    for (std::int32_t row = 1; row < table.gridRowCount() && row <= lines.size(); ++row) {
        const QStringList fields = splitSequenceLine(lines[row - 1]);
        // A bad time is reported once per line, but the row is still stored. reportError must not
        // be empty, as calling it would throw.
        if (!timeCellOk(fields[1]))
            reportError(QStringLiteral("Read Error Time !"));
        for (std::int32_t col = 0; col < SEQ_COL_COUNT; ++col)
            table.setCells(col, row, fields[col]);
    }
}

void writeSequenceFile(const QString& fileName, const RowTable& table) {
    writeFileAtomically(fileName, sequenceFileBytes(table));
}

void exportSequenceCsv(const QString& fileName, const RowTable& table) {
    writeFileAtomically(fileName, sequenceCsvBytes(table));
}
