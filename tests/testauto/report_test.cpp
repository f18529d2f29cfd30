/*
 * Checks the test report in each form it takes: the semicolon-separated report file and its
 * parser, the text, CSV and JUnit exports, the printout lines, and the names and folders under
 * which reports are stored. Most tests build a result table with resultsWith, hand it to a writer,
 * and compare the exact bytes or parse them back and compare the cells. Tests that write files
 * work in a temporary folder of their own. Two tests change environment variables, which the whole
 * process shares, so no other test may run beside them in the same process.
 */
#include "testreport.h"

#include "atomicfile.h"
#include "junitreport.h"
#include "portnames.h"
#include "runhistory.h"
#include "textfile.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// No chain head is set here, so a report made from this header has a blank sixth line. Tests that
// need one copy the header and fill it in.
const ReportHeader HEADER{"Ann", "TEZ Power Source", "0000000001", "24.05.2024"};

// Row 0 of the grid holds the titles, so data row n lands in grid row n + 1: two rows give a row
// count of 3. Every row passed in must have RESULT_COL_COUNT cells, because they are indexed
// without a check.
CellTable resultsWith(const QList<QStringList>& rows) {
    CellTable results(RESULT_COL_COUNT, 1);
    writeResultTitles(results);
    results.setGridRowCount(1 + static_cast<std::int32_t>(rows.size()));
    for (qsizetype row = 0; row < rows.size(); ++row)
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            results.setCells(col, static_cast<std::int32_t>(row + 1), rows[row][col]);
    return results;
}

// This row lies within its limits and has an empty mark. The blank before the 3 matters: the CSV
// export quotes the cell because of it, while the JUnit case name drops it.
const QStringList ROW_3{" 3", "Output", "220.000", "230.100", "240.000", ""};
// 12.500 lies above the upper limit of 10.000, hence the mark. The JUnit test counts this row as a
// failure.
const QStringList ROW_4{" 4", "Output voltage", "0.000", "12.500", "10.000", "Error!"};

// A file that can't be opened reads as empty, so the caller's expectation on the content fails.
QByteArray readAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReportFile, BytesAndRoundTrip) {
    const CellTable results = resultsWith({ROW_3, ROW_4});
    EXPECT_EQ(reportFileBytes(HEADER, results),
              "Test-Report:\r\nReporter:;Ann\r\nUnit:;TEZ Power Source\r\nSerial #:;0000000001\r\n"
              "Date:;24.05.2024\r\n\r\nStep;Comment;Lower Limit;Test Result;Upper Limit;Mark\r\n"
              " 3;Output;220.000;230.100;240.000;\r\n"
              " 4;Output voltage;0.000;12.500;10.000;Error!\r\n");

    QTemporaryDir dir;
    const QString name = dir.filePath("r.rpt");
    writeReportFile(name, HEADER, results);
    // The table starts with four other rows, so a row count of 3 after loading shows that the old
    // rows are replaced and the table shrinks, not just that cells are overwritten.
    CellTable loaded = resultsWith({ROW_4, ROW_4, ROW_4, ROW_4});
    const ReportHeader header = readReportFile(name, loaded);
    EXPECT_EQ(header.reporter, HEADER.reporter);
    EXPECT_EQ(header.unit, HEADER.unit);
    EXPECT_EQ(header.serial, HEADER.serial);
    EXPECT_EQ(header.date, HEADER.date);
    ASSERT_EQ(loaded.gridRowCount(), 3);
    EXPECT_EQ(loaded.gridRow(1), ROW_3);
    EXPECT_EQ(loaded.gridRow(2), ROW_4);
}

// The history's chain head rides in the sixth line, which readers skip:
// the rows read back as before, and so would they in existing installations.
TEST(ReportFile, TheChainHeadIsInTheSixthLineAndTheRowsReadAsBefore) {
    ReportHeader header = HEADER;
    header.chainHead = "17 " + QString(64, 'a');
    const CellTable results = resultsWith({ROW_3});
    const QByteArray bytes = reportFileBytes(header, results);
    // Splitting at the line feed leaves the carriage return on each piece, which is why the
    // expected lines end in "\r".
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_GT(lines.size(), 7);
    EXPECT_EQ(lines[5], "History head:;17 " + QByteArray(64, 'a') + "\r");
    EXPECT_EQ(lines[6], "Step;Comment;Lower Limit;Test Result;Upper Limit;Mark\r");
    EXPECT_EQ(chainHeadInReport(bytes), (ChainHead{17, QString(64, 'a')}));
    // With a blank sixth line there is no chain head at all, as opposed to one with empty fields.
    EXPECT_FALSE(chainHeadInReport(reportFileBytes(HEADER, results)).has_value());
    const ReportContent content = parseReportFile(bytes);
    EXPECT_EQ(content.header.chainHead, header.chainHead);
    EXPECT_EQ(content.header.date, HEADER.date);
    EXPECT_EQ(content.rows, QList<QStringList>{ROW_3});

    const QByteArray junit = junitReportBytes("s", header, results, {}, 1.0, "Bench 3");
    EXPECT_TRUE(junit.contains("<property name=\"history_head\" value=\"17 " + QByteArray(64, 'a') +
                               "\"/>"))
        << junit.constData();
    // Without a chain head the property is left out entirely, not written with an empty value.
    EXPECT_FALSE(junitReportBytes("s", HEADER, results, {}, 1.0).contains("history_head"));
}

TEST(ReportFile, TitlesOnlyAndShiftedCells) {
    const QByteArray bytes = reportFileBytes(HEADER, resultsWith({}));
    // Seven line ends: five header lines, the blank sixth line and the titles.
    EXPECT_EQ(bytes.count("\r\n"), 7);
    CellTable loaded = resultsWith({ROW_3});
    loadReportRows(parseReportFile(bytes), loaded);
    EXPECT_EQ(loaded.gridRowCount(), 1);

    // A ";" in a comment shifts that row's cells; the rest is the last cell.
    const ReportContent content =
        parseReportFile(bytes + " 5;a;b;1.000;2.000;3.000;Error!\r\n 6;short\r\nno separator line");
    // The first added row splits into seven pieces, so the sixth cell takes "3.000;Error!". A
    // short row is padded with empty cells to six, and a last line without a line end or separator
    // still counts as a row.
    ASSERT_EQ(content.rows.size(), 3);
    EXPECT_EQ(content.rows[0], QStringList({" 5", "a", "b", "1.000", "2.000", "3.000;Error!"}));
    EXPECT_EQ(content.rows[1], QStringList({" 6", "short", "", "", "", ""}));
    EXPECT_EQ(content.rows[2][0], "no separator line");
}

TEST(ReportFile, CellsWithSeparatorsLineBreaksOrQuotesReadBackAsWritten) {
    // Each row holds cells that would break the format if written bare: separators, line breaks of
    // each kind, and quotes at either end. The last cell, a semicolon that itself stands in
    // quotes, would read back as a plain semicolon if its quotes were not escaped.
    const QList<QStringList> rows{
        {" 1", "raw", "0.000", "230.1V\r\n", "0.000", ""},
        {" 2", "a;b", "0.000", "V;1;2", "0.000", "Error!;x"},
        {" 3", "two\r\nlines", "\"quoted\"", "\"", "lone\rcr", "lf\n"},
        {" 4", ";", "\r\n", "\"\"", "", "\";\""},
    };
    const CellTable results = resultsWith(rows);
    const QByteArray bytes = reportFileBytes(HEADER, results);
    // Only the cell with the line break is quoted; its neighbours stay bare. Unquoted, the break
    // would end the row in the middle.
    EXPECT_TRUE(bytes.contains("\r\n 1;raw;0.000;\"230.1V\r\n\";0.000;\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n 2;\"a;b\";0.000;\"V;1;2\";0.000;\"Error!;x\"\r\n"));
    const ReportContent content = parseReportFile(bytes);
    ASSERT_EQ(content.rows.size(), rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
        EXPECT_EQ(content.rows[row], rows[row]) << row;
    EXPECT_TRUE(reportCsvBytes(results).contains("\"230.1V\r\n\""));
}

TEST(ReportExport, TextExportBytes) {
    // Here the titles and text cells are quoted, while the step and the numbers stay bare. An
    // empty mark is written as a pair of quotes.
    EXPECT_EQ(reportTextBytes(HEADER, resultsWith({ROW_3})),
              "\"Test-Report:\"\r\n\"Reporter:\";\"Ann\"\r\n\"Unit:\";\"TEZ Power Source\"\r\n"
              "\"Serial #:\";\"0000000001\"\r\n\"Date:\";\"24.05.2024\"\r\n\r\n"
              "\"Step\";\"Comment\";\"Lower Limit\";\"Test Result\";\"Upper Limit\";\"Mark\"\r\n"
              " 3;\"Output\";220.000;230.100;240.000;\"\"\r\n");
}

TEST(ReportExport, CsvExportBytes) {
    // No header lines precede the titles. A cell is quoted when it holds a blank, a comma or a
    // quote, and inner quotes are doubled; "10" has none of these and stays bare, unlike " 3".
    EXPECT_EQ(reportCsvBytes(resultsWith({ROW_3, ROW_4, {"10", "say \"hi\", ok", "", "", "", ""}})),
              "Step,Comment,\"Lower Limit\",\"Test Result\",\"Upper Limit\",Mark\r\n"
              "\" 3\",Output,220.000,230.100,240.000,\r\n"
              "\" 4\",\"Output voltage\",0.000,12.500,10.000,Error!\r\n"
              "10,\"say \"\"hi\"\", ok\",,,,\r\n");
}

TEST(ReportExport, WritesWindows1252Atomically) {
    QTemporaryDir dir;
    const QString name = dir.filePath("r.txt");
    writeReportText(name, ReportHeader{"Zoë", "U", "S", "D"}, resultsWith({}));
    // In Windows-1252 the "ë" is the single byte EB; UTF-8 would give the two bytes C3 AB and fail
    // here.
    EXPECT_TRUE(readAll(name).contains("\"Zo\xEB\""));
    writeReportCsv(dir.filePath("r.csv"), resultsWith({ROW_3}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
    EXPECT_THROW(writeReportCsv("/nonexistent/dir/r.csv", resultsWith({})), FileError);
}

TEST(ReportNames, ProposedAndAutomaticNames) {
    EXPECT_EQ(reportBaseName("TEZ Power Source", "0000000001"), "TEZ Power Source-0000000001");
    EXPECT_EQ(reportBaseName("../../etc/passwd", "1"), "etcpasswd-1") << "as the automatic save";
    // Slashes, backslashes, ".." and control characters are dropped, so neither part can lead out
    // of the report folder. An emptied part leaves the hyphen in place: "a\..\b" with serial ".."
    // becomes "ab-.rpt". Of an escape sequence only the control character goes, so "[2J" remains.
    const struct {
        const char* unit;
        const char* serial;
        const char* name;
    } cases[] = {
        {"TEZ Power Source", "0000000001", "/r/TEZ Power Source-0000000001.rpt"},
        {"../../etc/passwd", "1", "/r/etcpasswd-1.rpt"},
        {"a\\..\\b", "..", "/r/ab-.rpt"},
        {"....", "/x", "/r/-x.rpt"},
        {"TEZ\x1b[2J\rPASSED", "4\n2\x7f", "/r/TEZ[2JPASSED-42.rpt"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(autoSaveReportName("/r/", testCase.unit, testCase.serial), testCase.name)
            << testCase.unit;
}

// A unit name's control characters act on no terminal that lists the runs:
// the history's CSV shows each as U+FFFD.
TEST(ReportNames, ControlCharactersOfAUnitNameReachNoHistoryList) {
    RunRecord run;
    run.start.unit = "TEZ\x1b[2J\r\nPASSED";
    run.start.serial = "42\x9b";
    const QString line = historyCsvLine(run);
    // Carriage return and line feed are control characters too, so the line must come back without
    // a line end of its own.
    for (const QChar c : line)
        EXPECT_NE(c.category(), QChar::Other_Control) << int(c.unicode());
    // Each control character is replaced singly: the "\r\n" gives two U+FFFD in a row, not one.
    EXPECT_TRUE(line.contains(QString("TEZ%1[2J%1%1PASSED").arg(QChar(0xFFFD))))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QString(",42%1,").arg(QChar(0xFFFD)))) << line.toStdString();
}

TEST(ReportNames, ReportFolderIsThePerUserFolder) {
    QTemporaryDir data;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString folder = reportFolder();
    EXPECT_EQ(folder, data.path() + "/tez-control/reports/");
    // The data folder was empty before, so reportFolder itself must have created the path.
    EXPECT_TRUE(QDir(folder).exists());
    // qgetenv returns an empty value for an unset variable as well, so an empty one is unset
    // again. The checks above are EXPECT, not ASSERT, so that this restore runs even when one
    // fails.
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// Folders named relative in the environment: the XDG rules ignore a
// relative XDG_DATA_HOME; a relative TEZ_PORT_DIR counts from the current
// folder, where the serial port would otherwise look under /dev.
TEST(ReportNames, RelativeFoldersInTheEnvironment) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // The fallback under ".local/share" is derived from HOME, so pointing it at a temporary folder
    // keeps the test out of the real user's data.
    qputenv("HOME", home.path().toLocal8Bit());
    const struct {
        const char* variable;
        const char* value;
        std::function<QString()> folder;
        QString expected;
    } cases[] = {
        {"XDG_DATA_HOME", "data", reportFolder, home.path() + "/.local/share/tez-control/reports/"},
        {"XDG_DATA_HOME", "data", historyFileName,
         home.path() + "/.local/share/tez-control/history.sqlite"},
        {"TEZ_PORT_DIR", "ports", [] { return tezPortDevicePath(2); },
         QDir::currentPath() + "/ports/COM2"},
    };
    for (const auto& c : cases) {
        qputenv(c.variable, c.value);
        // The relative folder really exists during the check, so a relative XDG_DATA_HOME is seen
        // to be ignored for being relative, not for being missing.
        QDir().mkpath(QString(c.value) + "/COM2");
        EXPECT_EQ(c.folder(), c.expected) << c.variable;
        QDir(c.value).removeRecursively();
        qunsetenv("TEZ_PORT_DIR");
    }
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
}

TEST(ReportPrint, LinesOfThePrintout) {
    const QStringList lines = reportPrintLines(HEADER, resultsWith({ROW_3, ROW_4}));
    // Four fixed lines, the heading, the labels, their values and the column titles, and then one
    // line for each of the two rows.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "Test-Report");
    // The labels and the values below them stand in columns 20 characters wide; the last column is
    // not padded.
    EXPECT_EQ(lines[1], "Reporter:           Unit:               Serial #:           Date:");
    EXPECT_EQ(lines[2], "Ann                 TEZ Power Source    0000000001          24.05.2024");
    EXPECT_EQ(lines[3], "Step Comment                   Lower Limit Test Result Upper Limit "
                        "Mark        ");
    // Step right in 5, comment left in 25, numbers right in 12, mark after a blank left in 12.
    EXPECT_EQ(lines[4], "   3 " + QString("Output").leftJustified(25) + "     220.000" +
                            "     230.100" + "     240.000" + QString(12, ' '));
    EXPECT_EQ(lines[5], "   4 " + QString("Output voltage").leftJustified(25) + "       0.000" +
                            "      12.500" + "      10.000" + " Error!     ");
}

TEST(JunitReport, CountsPropertiesAndFailuresParseBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath("run.xml");
    // The comment holds characters that XML must escape. Reading the file with a parser checks
    // that they come back unchanged, whatever form the escapes take.
    const QStringList odd{" 5", "Ripple <1% & \"quiet\"", "0.000", "0.500", "1.000", ""};
    writeJunitReport(fileName, "burn-in", HEADER, resultsWith({ROW_3, ROW_4, odd}),
                     QStringList{"7 hidden check"}, 12.5, "Bench 3");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"run.xml"})
        << "no temporary file is left beside it";

    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QString> suite, properties;
    QStringList cases, failures;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"testsuite")
            for (const char* key : {"name", "tests", "failures", "errors", "time"})
                suite[key] = a.value(key).toString();
        else if (xml.name() == u"property")
            properties[a.value("name").toString()] = a.value("value").toString();
        else if (xml.name() == u"testcase")
            cases << a.value("name").toString();
        else if (xml.name() == u"failure")
            failures << a.value("message").toString();
    }
    // The reader also reports its end after a syntax error, so only this check tells a complete
    // document from a broken one.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(suite["name"], "burn-in");
    // Three table rows plus the hidden check, which is in no row and is passed in separately. The
    // two failures are the row marked "Error!" and that hidden check.
    EXPECT_EQ(suite["tests"], "4");
    EXPECT_EQ(suite["failures"], "2");
    EXPECT_EQ(suite["errors"], "0");
    EXPECT_EQ(suite["time"], "12.500");
    EXPECT_EQ(properties["unit"], HEADER.unit);
    EXPECT_EQ(properties["serial"], HEADER.serial);
    EXPECT_EQ(properties["date"], HEADER.date);
    EXPECT_EQ(properties["station"], "Bench 3");
    EXPECT_EQ(cases, QStringList({"Step 3 Output", "Step 4 Output voltage",
                                  "Step 5 Ripple <1% & \"quiet\"", "Step 7 hidden check"}));
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], "lower limit 0.000, result 12.500, upper limit 10.000");
}

TEST(ReportName, AnExistingReportIsNeverOverwritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("TEZ-1500-42.rpt");
    EXPECT_EQ(unusedReportName(name), name);
    // Empty files are enough, since only the existence of a name counts. With the plain name and
    // "_1" taken, the next free one is "_2".
    for (const QString& taken : {name, dir.filePath("TEZ-1500-42_1.rpt")}) {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(unusedReportName(name), dir.filePath("TEZ-1500-42_2.rpt"));
}

// The free name is taken when the file is put in place, not when it is
// chosen: a report written meanwhile under the chosen name (a second run of
// the same unit at another station) is kept, as is anything else there.
TEST(ReportName, ANewReportNeverReplacesAFileThatHasItsName) {
    const struct {
        const char* name;
        QStringList taken; // files there before the save; "@" + name: a dangling link
        const char* written;
    } cases[] = {
        {"free", {}, "u-42.rpt"},
        {"taken", {"u-42.rpt"}, "u-42_1.rpt"},
        {"taken twice", {"u-42.rpt", "u-42_1.rpt"}, "u-42_2.rpt"},
        {"a link", {"@u-42.rpt"}, "u-42_1.rpt"},
    };
    for (const auto& testCase : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The name is chosen while the folder is still empty, so it is "u-42.rpt" in each case.
        // The files that appear afterwards make that choice stale, and the writer has to find the
        // next free name itself and return it.
        const QString chosen = unusedReportName(dir.filePath("u-42.rpt"));
        for (const QString& taken : testCase.taken) {
            if (taken.startsWith('@')) {
                // QFile::exists follows links and returns false for a dangling one, so an
                // existence check alone would take this name for free.
                ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath(taken.mid(1))));
                continue;
            }
            QFile file(dir.filePath(taken));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The content names its own file, so a replaced or mixed-up file shows in the
            // comparison below.
            file.write("earlier " + taken.toLatin1());
        }
        EXPECT_EQ(writeNewFileAtomically(chosen, "new"), dir.filePath(testCase.written))
            << testCase.name;
        EXPECT_EQ(readFileBytes(dir.filePath(testCase.written)), "new") << testCase.name;
        for (const QString& taken : testCase.taken) {
            if (taken.startsWith('@'))
                continue;
            EXPECT_EQ(readFileBytes(dir.filePath(taken)), "earlier " + taken.toLatin1())
                << testCase.name;
        }
        // Writing through the link would have created its target.
        EXPECT_FALSE(QFile::exists(dir.filePath("gone"))) << "a link is never followed";
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(files.filter(".rpt.").isEmpty()) << testCase.name << ": no temporary left";
    }
}

} // namespace
