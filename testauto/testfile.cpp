/*
 * Converts the step table to and from the bytes of a semicolon-separated test file, and decides
 * whether such bytes may be loaded or run. Loading checks the line structure first and throws
 * before the table is touched; only then are the lines parsed and copied into rows, with doubtful
 * times and numbers reported but still loaded. The check before a run is stricter: it also looks
 * at the first line and the step count, and a single bad number is enough to refuse. Both
 * directions rely on one layout, five header lines and then steps, so step n sits at line index n
 * + 4 and in table row n.
 */
#include "testfile.h"

#include "atomicfile.h"
#include "cp1252.h"
#include "numbertext.h"
#include "testlanguage.h"
#include "textfile.h"

#include <QFile>

#include <algorithm>

namespace {

const QByteArray LINE_END = "\r\n";
const QString TIME_ERROR = QStringLiteral("Read Error Time !");

} // namespace

const QStringList& testTableTitles() {
    static const QStringList titles{QStringLiteral("Nr."),         QStringLiteral("Time"),
                                    QStringLiteral("Command"),     QStringLiteral("Value 1"),
                                    QStringLiteral("Value 2"),     QStringLiteral("Value 3"),
                                    QStringLiteral("Lower Limit"), QStringLiteral("Upper Limit"),
                                    QStringLiteral("Comment"),     QStringLiteral("Show")};
    return titles;
}

const QStringList& testDefaultStep() {
    // The list starts at COL_TIME, so column c is entry c - 1; the number column is filled from
    // the row instead. With "END" as the default command, the first untouched row is where
    // testFileBytes stops.
    static const QStringList step{QStringLiteral("00.00.00.000"),
                                  QStringLiteral("END"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QString(),
                                  QString(),
                                  QString(),
                                  QStringLiteral("1")};
    return step;
}

void fillTestDefaults(RowTable& table) {
    for (std::int32_t col = 0; col < TEST_COL_COUNT; ++col)
        table.setCells(col, 0, testTableTitles()[col]);
    for (std::int32_t row = 1; row < table.gridRowCount(); ++row) {
        table.setCells(COL_NR, row, rowNumberText(row));
        for (std::int32_t col = 1; col < TEST_COL_COUNT; ++col)
            table.setCells(col, row, testDefaultStep()[col - 1]);
    }
}

const BlockEditRules& testBlockRules() {
    static const BlockEditRules rules = [] {
        BlockEditRules r;
        // The appended row's "Show" cell stays empty.
        r.appendedRow = testDefaultStep().mid(0, 8);
        r.lastCopiedCol = COL_COMMENT;
        r.absoluteLength = true;
        r.resetOnPress = false;
        r.wheelNeedsNrColumn = true;
        return r;
    }();
    return rules;
}

// testFileBytes joins cells as they stand, so text has to pass through here before it enters the
// table. A ";" left in "Value 1", for example, would push every later cell one column to the right
// on reading.
QString cleanStepCell(const QString& text) {
    QString clean = text;
    clean.remove(QLatin1Char(';'));
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    return clean;
}

QString headerLineValue(const QString& line) {
    const qsizetype sep = line.indexOf(QLatin1Char(';'));
    // Only the first ";" separates, so "Unit:;A;B" gives "A;B".
    return sep < 0 ? QString() : line.mid(sep + 1);
}

QStringList splitTestLine(const QString& line) {
    return splitFields(line, TEST_COL_COUNT);
}

QByteArray testFileBytes(const TestHeader& header, const RowTable& table) {
    QByteArray bytes;
    const auto addLine = [&bytes](const QString& line) { bytes += toCp1252(line) + LINE_END; };
    addLine(QStringLiteral("Test-File:"));
    addLine(QStringLiteral("Reporter:;") + header.reporter);
    addLine(QStringLiteral("Unit:;") + header.unit);
    addLine(QStringLiteral("Serial #:;") + header.serial);
    // The blank fifth line keeps the first step at index 5, where the readers start.
    addLine(QString());
    for (std::int32_t row = 1; row < table.gridRowCount(); ++row) {
        QStringList cells;
        for (std::int32_t col = 0; col < TEST_COL_COUNT; ++col)
            cells.append(table.cells(col, row));
        addLine(cells.join(QLatin1Char(';')));
        // Tested after the row is added, so the "END" row itself is written. The match is exact:
        // "end" or "END " does not stop the loop.
        if (table.cells(COL_COMMAND, row) == QLatin1String("END"))
            break;
    }
    return bytes;
}

TestFileContent parseTestFile(const QByteArray& bytes, std::int32_t maxSteps) {
    const QStringList lines = splitFileLines(bytes);
    TestFileContent content;
    // Header values are found by position; the labels are not compared. value() returns an empty
    // string for a missing line, so a short file gives empty fields.
    content.header.reporter = headerLineValue(lines.value(1));
    content.header.unit = headerLineValue(lines.value(2));
    content.header.serial = headerLineValue(lines.value(3));
    for (qsizetype index = 5; index < lines.size(); ++index) {
        // With maxSteps 200 and 203 step lines, 200 are kept and leftOut becomes 3. Lines after
        // "END" are kept and counted too.
        if (content.steps.size() < maxSteps)
            content.steps.append(splitTestLine(lines[index]));
        else
            ++content.leftOut;
    }
    return content;
}

QString stepCellName(std::int32_t row, std::int32_t col) {
    return QStringLiteral("Step %1, %2").arg(row).arg(testTableTitles().value(col));
}

namespace {

// The columns of a step the run reads as whole numbers: the target and
// count of "GOTO", the jump targets of a failed limit; the variable and time
// keywords read "Value 1" as a decimal number or a prompt instead.
QList<std::int32_t> wholeNumberColumns(const QString& command) {
    const Keyword* keyword = findKeyword(command);
    // A cell that is no keyword is a command line, whose limits can still jump, so its targets are
    // checked as well.
    if (!keyword)
        return {COL_VALUE1, COL_VALUE3};
    switch (keyword->kind) {
    case KeywordKind::UacTime:
    case KeywordKind::MsgVar:
    case KeywordKind::SetVar:
    case KeywordKind::AddVar:
    case KeywordKind::SubVar:
        return {};
    default:
        return {COL_VALUE1, COL_VALUE3};
    }
}

} // namespace

QStringList stepNumberProblems(const QList<QStringList>& steps) {
    QStringList problems;
    std::int32_t row = 1;
    for (const QStringList& cells : steps) {
        for (const std::int32_t col : wholeNumberColumns(cells.value(COL_COMMAND))) {
            const QString problem = wholeNumberProblem(cells.value(col));
            if (!problem.isEmpty())
                problems.append(stepCellName(row, col) + QStringLiteral(": ") + problem);
        }
        // A wait longer than a day is a typing error, not a test.
        const Keyword* keyword = findKeyword(cells.value(COL_COMMAND));
        // wholeNumberColumns returns nothing for this keyword, so this is the only check its
        // "Value 1" gets here. Exactly 86400000 ms still passes.
        if (keyword && keyword->kind == KeywordKind::UacTime &&
            textToFloat(cells.value(COL_VALUE1)) > MAX_UAC_TIME_MS)
            problems.append(stepCellName(row, COL_VALUE1) +
                            QStringLiteral(": '%1' ms is beyond 24 hours")
                                .arg(cells.value(COL_VALUE1).trimmed()));
        ++row;
    }
    return problems;
}

QString testStepsProblem(const QByteArray& bytes, std::int32_t maxSteps) {
    const QStringList lines = splitFileLines(bytes);
    // Clamped because a file with fewer than five lines would give a negative count.
    const qsizetype stepLines = std::max<qsizetype>(lines.size() - 5, 0);
    for (qsizetype index = 5; index < lines.size(); ++index) {
        const qsizetype separators = lines[index].count(QLatin1Char(';'));
        if (separators < COL_SHOW - 1)
            return QStringLiteral("line %1 (step %2) is not a step line: it has %3 \";\" where "
                                  "a step has at least %4")
                .arg(index + 1)
                .arg(index - 4)
                .arg(separators)
                .arg(COL_SHOW - 1);
        // What follows the first "END" is never run.
        if (splitTestLine(lines[index])[COL_COMMAND] == QLatin1String("END"))
            return QString();
    }
    // Only a full table needs no "END"; a shorter file without one was cut.
    if (stepLines > 0 && stepLines < maxSteps)
        return QStringLiteral("the file ends at line %1 without a step \"END\": it is cut short")
            .arg(lines.size());
    // Also reached with no step lines at all, so a file of headers alone passes here;
    // testFileProblem refuses that case itself.
    return QString();
}

QString testFileProblem(const QByteArray& bytes, std::int32_t maxSteps) {
    // Must come before constFirst, which may not be called on an empty list.
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("the file is empty");
    const QStringList lines = splitFileLines(bytes);
    if (lines.constFirst() == QLatin1String("Test-Report:"))
        return QStringLiteral("the file is a test report, not a test");
    if (lines.constFirst() != QLatin1String("Test-File:"))
        return QStringLiteral("the file is not a test file (its first line is not \"Test-File:\")");
    const qsizetype stepLines = std::max<qsizetype>(lines.size() - 5, 0);
    // The count is tested first so that lines[5] is only read when it exists.
    if (stepLines == 0 || splitTestLine(lines[5])[COL_COMMAND] == QLatin1String("END"))
        return QStringLiteral("the test has no step before \"END\"");
    // Counts every line after the header, including those behind "END".
    if (stepLines > maxSteps)
        return QStringLiteral("the test has %1 step lines, more than %2")
            .arg(stepLines)
            .arg(maxSteps);
    const QString steps = testStepsProblem(bytes, maxSteps);
    if (!steps.isEmpty())
        return steps;
    // Only the first message is returned, while loadTestSteps reports them all.
    const QStringList numbers = stepNumberProblems(parseTestFile(bytes, maxSteps).steps);
    return numbers.isEmpty() ? QString() : numbers.constFirst();
}

void loadTestSteps(const TestFileContent& content, RowTable& table,
                   const std::function<void(const QString& message)>& reportError) {
    std::int32_t row = 1;
    for (const QStringList& cells : content.steps) {
        if (row >= table.gridRowCount())
            break;
        // Cells are indexed directly here, so each step needs its ten cells, as splitTestLine
        // supplies them. An empty reportError skips the reports, not the loading.
        if (!timeCellOk(cells[COL_TIME]) && reportError)
            reportError(TIME_ERROR);
        // Column 0 is copied too, so the step number shown is the file's, not one derived from the
        // row.
        for (std::int32_t col = 0; col < TEST_COL_COUNT; ++col)
            table.setCells(col, row, cells[col]);
        ++row;
    }
    if (reportError)
        for (const QString& problem : stepNumberProblems(content.steps))
            reportError(problem);
}

TestFileContent readTestFile(const QString& fileName, RowTable& table,
                             const std::function<void(const QString& message)>& reportError) {
    const QByteArray bytes = readFileBytes(fileName, MAX_TEST_FILE_BYTES);
    // Row 0 holds the titles, so a grid of 201 rows takes 200 steps. The check and the parser must
    // get the same limit.
    const QString problem = testStepsProblem(bytes, table.gridRowCount() - 1);
    if (!problem.isEmpty())
        throw FileError(
            QStringLiteral("Test file \"%1\" refused: %2").arg(fileName, problem).toStdString());
    const TestFileContent content = parseTestFile(bytes, table.gridRowCount() - 1);
    loadTestSteps(content, table, reportError);
    return content;
}

// Rows below the first "END" are not part of the bytes, so they do not come back when the file is
// loaded.
void writeTestFile(const QString& fileName, const TestHeader& header, const RowTable& table) {
    writeFileAtomically(fileName, testFileBytes(header, table));
}
