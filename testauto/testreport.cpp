/*
 * Turns the result table and its header values into the bytes of the ".rpt" file, the text export
 * and the CSV export, lays them out for printing, and reads ".rpt" bytes back into a table. The
 * byte builders touch no file; the write functions hand finished bytes to writeFileAtomically.
 * Reading goes the other way: parseReportFile splits the bytes into header and rows, then
 * loadReportRows fills the table. Row 0 of a table holds the titles, results start at row 1. The
 * ".rpt" writer and parser agree by line position and quoting rule, so they have to change
 * together.
 */
#include "testreport.h"

#include "atomicfile.h"
#include "cp1252.h"
#include "csvcell.h"
#include "numbertext.h"
#include "settingslocation.h"
#include "testfile.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

const QByteArray LINE_END = "\r\n";
// Shared by the ".rpt" writer, its reader and the text export. The captions in reportFileBytes
// spell out their own ";", so a change here does not reach them.
const QLatin1Char SEP(';');

QString oneLine(QString cell) {
    cell.remove(QLatin1Char('\r'));
    cell.remove(QLatin1Char('\n'));
    return cell;
}

// Adds the outer quotes only; inner quotes stay single unless the caller doubles them first, as
// reportCell does.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// For the text export and the printout, which have no way to read a line break back: the cell
// loses its breaks, so a row stays on one line.
QString cell(const RowTable& results, std::int32_t col, std::int32_t row) {
    return oneLine(results.cells(col, row));
}

// A result cell as the ".rpt" file holds it: as it stands, or in double
// quotes (inner quotes doubled) when it holds a ";" or a line break, or
// starts with a quote, so that reading gives back the same cell.
QString reportCell(const QString& cell) {
    // A quote further inside needs no quoting, because the reader looks for one only at the start
    // of a cell. So 5"x stays as it is, a;b becomes "a;b", and "x" becomes """x""".
    if (!cell.contains(SEP) && !cell.contains(QLatin1Char('\r')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.startsWith(QLatin1Char('"')))
        return cell;
    QString inner = cell;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return quoted(inner);
}

// CR LF, LF or a lone CR end a line, as in every file the program reads.
bool atLineEnd(const QString& text, qsizetype pos) {
    // The end of the text counts as a line end. This test comes first, so callers may read
    // text[pos] once the function has returned false.
    return pos >= text.size() || text[pos] == QLatin1Char('\n') || text[pos] == QLatin1Char('\r');
}

// A quoted cell starting at Pos: its text, and the position after the
// closing quote. False when the quotes do not close right before a ";" or
// the line end; the cell is then read as it stands.
bool readQuotedCell(const QString& text, qsizetype pos, bool last, QString& value, qsizetype& end) {
    value.clear();
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('"')) {
            value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            value += QLatin1Char('"');
            ++i;
        } else {
            end = i + 1;
            // From "a""b";c the value is a"b and end is the position of the ";". With "a"b;c a b
            // follows the closing quote, so the result is false. In the last cell a ";" does not
            // end the cell, so only a line end will do.
            return atLineEnd(text, end) || (!last && text[end] == SEP);
        }
    }
    return false;
}

// The result rows of a ".rpt" file: six cells each, split at ";" (further
// ";" stay in the last cell), quoted cells decoded, short rows padded.
QList<QStringList> readReportRows(const QString& text) {
    QList<QStringList> rows;
    qsizetype pos = 0;
    while (pos < text.size()) {
        QStringList cells;
        for (;;) {
            // The sixth cell runs to the line end, so 1;a;b;c;d;e;f gives e;f as its last cell and
            // no seventh is ever started.
            const bool last = cells.size() == RESULT_COL_COUNT - 1;
            QString value;
            qsizetype end = pos;
            if (pos < text.size() && text[pos] == QLatin1Char('"') &&
                readQuotedCell(text, pos, last, value, end)) {
                pos = end;
            } else {
                // A failed readQuotedCell may have changed both value and end, so the plain
                // reading starts again from pos and overwrites them.
                end = pos;
                while (!atLineEnd(text, end) && (last || text[end] != SEP))
                    ++end;
                value = text.mid(pos, end - pos);
                pos = end;
            }
            cells.append(value);
            if (pos < text.size() && text[pos] == SEP) {
                ++pos;
                continue;
            }
            // CR and LF are each taken at most once, so CR LF ends one row, not two. An empty line
            // still becomes a row, of six empty cells.
            if (pos < text.size() && text[pos] == QLatin1Char('\r'))
                ++pos;
            if (pos < text.size() && text[pos] == QLatin1Char('\n'))
                ++pos;
            break;
        }
        while (cells.size() < RESULT_COL_COUNT)
            cells.append(QString());
        rows.append(cells);
    }
    return rows;
}

// Where the line after the first Count line ends starts.
qsizetype afterLines(const QByteArray& bytes, int count) {
    qsizetype pos = 0;
    for (int line = 0; line < count && pos < bytes.size(); ++line) {
        while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r')
            ++pos;
        // Steps over the CR of a CR LF pair, so that the increment below passes the LF. With
        // "A\r\nB" and a count of 1, pos goes 1, 2, 3 and stops at the B.
        if (pos + 1 < bytes.size() && bytes[pos] == '\r' && bytes[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    // A last line without a line end leaves pos one past the size; the limit brings it back, and
    // the caller gets an empty rest.
    return std::min(pos, bytes.size());
}

void addLine(QByteArray& bytes, const QString& line) {
    bytes += toCp1252(line) + LINE_END;
}

} // namespace

const QStringList& resultTableTitles() {
    static const QStringList titles{QStringLiteral("Step"),        QStringLiteral("Comment"),
                                    QStringLiteral("Lower Limit"), QStringLiteral("Test Result"),
                                    QStringLiteral("Upper Limit"), QStringLiteral("Mark")};
    return titles;
}

void writeResultTitles(RowTable& results) {
    for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
        results.setCells(col, 0, resultTableTitles()[col]);
}

QByteArray reportFileBytes(const ReportHeader& header, const RowTable& results) {
    QByteArray bytes;
    addLine(bytes, QStringLiteral("Test-Report:"));
    addLine(bytes, QStringLiteral("Reporter:;") + header.reporter);
    addLine(bytes, QStringLiteral("Unit:;") + header.unit);
    addLine(bytes, QStringLiteral("Serial #:;") + header.serial);
    addLine(bytes, QStringLiteral("Date:;") + header.date);
    // Readers skip the sixth line, existing installations' too.
    addLine(bytes, header.chainHead.isEmpty()
                       ? QString()
                       : QLatin1String(REPORT_CHAIN_HEAD) + header.chainHead);
    // The titles go out as row 0, making the seventh line. The cells are taken with their line
    // breaks, which reportCell puts in quotes, so one row may cover several lines of the file.
    for (std::int32_t row = 0; row < results.gridRowCount(); ++row) {
        QStringList cells;
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            cells.append(reportCell(results.cells(col, row)));
        addLine(bytes, cells.join(SEP));
    }
    return bytes;
}

QByteArray reportTextBytes(const ReportHeader& header, const RowTable& results) {
    QByteArray bytes;
    addLine(bytes, quoted(QStringLiteral("Test-Report:")));
    addLine(bytes, quoted(QStringLiteral("Reporter:")) + SEP + quoted(header.reporter));
    addLine(bytes, quoted(QStringLiteral("Unit:")) + SEP + quoted(header.unit));
    addLine(bytes, quoted(QStringLiteral("Serial #:")) + SEP + quoted(header.serial));
    addLine(bytes, quoted(QStringLiteral("Date:")) + SEP + quoted(header.date));
    addLine(bytes, QString());
    QStringList titles;
    for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
        titles.append(quoted(cell(results, col, 0)));
    addLine(bytes, titles.join(SEP));
    for (std::int32_t row = 1; row < results.gridRowCount(); ++row) {
        // Only the comment and the mark are quoted; the step, the limits and the result stay bare.
        const QStringList cells{cell(results, 0, row), quoted(cell(results, 1, row)),
                                cell(results, 2, row), cell(results, 3, row),
                                cell(results, 4, row), quoted(cell(results, 5, row))};
        addLine(bytes, cells.join(SEP));
    }
    return bytes;
}

QByteArray reportCsvBytes(const RowTable& results) {
    QByteArray bytes;
    for (std::int32_t row = 0; row < results.gridRowCount(); ++row) {
        QStringList cells;
        // Takes the cell with its line breaks, unlike the text export; csvField does the quoting.
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            cells.append(csvField(results.cells(col, row)));
        addLine(bytes, cells.join(QLatin1Char(',')));
    }
    return bytes;
}

ReportContent parseReportFile(const QByteArray& bytes) {
    const QStringList lines = splitFileLines(bytes);
    ReportContent content;
    content.header.reporter = headerLineValue(lines.value(1));
    content.header.unit = headerLineValue(lines.value(2));
    content.header.serial = headerLineValue(lines.value(3));
    content.header.date = headerLineValue(lines.value(4));
    if (lines.value(5).startsWith(QLatin1String(REPORT_CHAIN_HEAD)))
        content.header.chainHead = lines.value(5).mid(int(std::strlen(REPORT_CHAIN_HEAD)));
    // Quoted cells may hold line breaks, so the rows are read from the bytes.
    content.rows = readReportRows(fromCp1252(bytes.mid(afterLines(bytes, 7))));
    return content;
}

void loadReportRows(const ReportContent& content, RowTable& results) {
    // Cutting the table down to its titles first drops the old rows before the new ones are made.
    // The titles themselves are not written, so the table needs them already. Each row read must
    // have RESULT_COL_COUNT cells, which readReportRows ensures by padding.
    results.setGridRowCount(1);
    results.setGridRowCount(1 + static_cast<std::int32_t>(content.rows.size()));
    std::int32_t row = 1;
    for (const QStringList& cells : content.rows) {
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            results.setCells(col, row, cells[col]);
        ++row;
    }
}

void writeReportFile(const QString& fileName, const ReportHeader& header, const RowTable& results) {
    writeFileAtomically(fileName, reportFileBytes(header, results));
}

void writeReportText(const QString& fileName, const ReportHeader& header, const RowTable& results) {
    writeFileAtomically(fileName, reportTextBytes(header, results));
}

void writeReportCsv(const QString& fileName, const RowTable& results) {
    writeFileAtomically(fileName, reportCsvBytes(results));
}

ReportHeader readReportFile(const QString& fileName, RowTable& results) {
    // The file is read and parsed before the table is touched, so a read that raises leaves the
    // old results in place.
    const QByteArray bytes = readFileBytes(fileName);
    const ReportContent content = parseReportFile(bytes);
    loadReportRows(content, results);
    return content.header;
}

QString reportBaseName(const QString& unit, const QString& serial) {
    QString name = controlCharactersReplaced(unit + QLatin1Char('-') + serial, QString());
    // The separators go before the dots, since taking one out can bring two dots together: "./."
    // with serial "5" becomes "..-5" and then "-5". The other order would leave the "..".
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    name.remove(QChar(0));
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QString());
    return name;
}

QString autoSaveReportName(const QString& folder, const QString& unit, const QString& serial) {
    // Folder is joined as it stands, so it must end with a separator, as reportFolder's does.
    return folder + reportBaseName(unit, serial) + QStringLiteral(".rpt");
}

QString unusedReportName(const QString& fileName) {
    for (int number = 0;; ++number) {
        const QString candidate = numberedFileName(fileName, number);
        // exists() follows links and is false for one whose target is missing, so links are tested
        // for separately. No file is created here: the name is free only at the time of the call.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

QString reportFolder() {
    const QString folder = userDataFolder() + QStringLiteral("/reports/");
    QDir().mkpath(folder);
    return folder;
}

QStringList reportPrintLines(const ReportHeader& header, const RowTable& results) {
    QStringList lines;
    lines.append(QStringLiteral("Test-Report"));
    lines.append(
        QStringLiteral("Reporter:           Unit:               Serial #:           Date:"));
    // The width of 20 matches the blanks typed into the caption line above; change both together.
    lines.append(blankPadded(header.reporter, 20, false) + blankPadded(header.unit, 20, false) +
                 blankPadded(header.serial, 20, false) + header.date);
    lines.append(
        blankPadded(cell(results, 0, 0) + QLatin1Char(' '), 5, false) +
        blankPadded(cell(results, 1, 0), 25, false) + blankPadded(cell(results, 2, 0), 12, true) +
        blankPadded(cell(results, 3, 0), 12, true) + blankPadded(cell(results, 4, 0), 12, true) +
        QLatin1Char(' ') + blankPadded(cell(results, 5, 0), 12, false));
    // The columns start at 0, 5, 30, 42 and 54, and the mark at 67 after one blank. The title line
    // has that blank before the padded mark, the rows have it inside, so both marks start at the
    // same place.
    for (std::int32_t row = 1; row < results.gridRowCount(); ++row)
        lines.append(blankPadded(cell(results, 0, row) + QLatin1Char(' '), 5, true) +
                     blankPadded(cell(results, 1, row), 25, false) +
                     blankPadded(cell(results, 2, row), 12, true) +
                     blankPadded(cell(results, 3, row), 12, true) +
                     blankPadded(cell(results, 4, row), 12, true) +
                     blankPadded(QLatin1Char(' ') + cell(results, 5, row), 12, false));
    return lines;
}
