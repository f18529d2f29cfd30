#include "testreport.h"

#include "cp1252.h"
#include "numbertext.h"
#include "seqfile.h"
#include "testfile.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QByteArray LINE_END = "\r\n";
const QLatin1Char SEP(';');

QString oneLine(QString cell) {
    cell.remove(QLatin1Char('\r'));
    cell.remove(QLatin1Char('\n'));
    return cell;
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString cell(const RowTable& results, std::int32_t col, std::int32_t row) {
    return oneLine(results.cells(col, row));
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
    addLine(bytes, QString());
    for (std::int32_t row = 0; row < results.gridRowCount(); ++row) {
        QStringList cells;
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            cells.append(cell(results, col, row));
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
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            cells.append(csvField(results.cells(col, row)));
        addLine(bytes, cells.join(QLatin1Char(',')));
    }
    return bytes;
}

QStringList splitReportLine(const QString& line) {
    return splitFields(line, RESULT_COL_COUNT);
}

ReportContent parseReportFile(const QByteArray& bytes) {
    const QStringList lines = splitFileLines(bytes);
    ReportContent content;
    content.header.reporter = headerLineValue(lines.value(1));
    content.header.unit = headerLineValue(lines.value(2));
    content.header.serial = headerLineValue(lines.value(3));
    content.header.date = headerLineValue(lines.value(4));
    for (qsizetype index = 7; index < lines.size(); ++index)
        content.rows.append(splitReportLine(lines[index]));
    return content;
}

void loadReportRows(const ReportContent& content, RowTable& results) {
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
    const QByteArray bytes = readFileBytes(fileName);
    const ReportContent content = parseReportFile(bytes);
    loadReportRows(content, results);
    return content.header;
}

QString reportBaseName(const QString& unit, const QString& serial) {
    return unit + QLatin1Char('-') + serial;
}

QString autoSaveReportName(const QString& folder, const QString& unit, const QString& serial) {
    QString name = reportBaseName(unit, serial);
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    name.remove(QChar(0));
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QString());
    return folder + name + QStringLiteral(".rpt");
}

QString unusedReportName(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = fileName.left(fileName.size() - suffix.size());
    for (int number = 1;; ++number) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem).arg(number).arg(suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString reportFolder(const QString& programFolder) {
    const QFileInfo info(programFolder.isEmpty() ? QStringLiteral(".") : programFolder);
    if (!programFolder.isEmpty() && info.isDir() && info.isWritable())
        return programFolder.endsWith(QLatin1Char('/')) ? programFolder
                                                        : programFolder + QLatin1Char('/');
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/tez-control/reports/");
    QDir().mkpath(folder);
    return folder;
}

QStringList reportPrintLines(const ReportHeader& header, const RowTable& results) {
    QStringList lines;
    lines.append(QStringLiteral("Test-Report"));
    lines.append(
        QStringLiteral("Reporter:           Unit:               Serial #:           Date:"));
    lines.append(STRING_FILL(header.reporter, 20, false) + STRING_FILL(header.unit, 20, false) +
                 STRING_FILL(header.serial, 20, false) + header.date);
    lines.append(
        STRING_FILL(cell(results, 0, 0) + QLatin1Char(' '), 5, false) +
        STRING_FILL(cell(results, 1, 0), 25, false) + STRING_FILL(cell(results, 2, 0), 12, true) +
        STRING_FILL(cell(results, 3, 0), 12, true) + STRING_FILL(cell(results, 4, 0), 12, true) +
        QLatin1Char(' ') + STRING_FILL(cell(results, 5, 0), 12, false));
    for (std::int32_t row = 1; row < results.gridRowCount(); ++row)
        lines.append(STRING_FILL(cell(results, 0, row) + QLatin1Char(' '), 5, true) +
                     STRING_FILL(cell(results, 1, row), 25, false) +
                     STRING_FILL(cell(results, 2, row), 12, true) +
                     STRING_FILL(cell(results, 3, row), 12, true) +
                     STRING_FILL(cell(results, 4, row), 12, true) +
                     STRING_FILL(QLatin1Char(' ') + cell(results, 5, row), 12, false));
    return lines;
}
