/*
 * Checks how a table of 200 test steps is written to bytes, read back and judged fit to run, and
 * how blocks of it are copied. Many cases build a file in memory and compare the parsed content,
 * the loaded table or the text of the refusal. Parsing and loading are separate: parseTestFile
 * gives the header, the steps and the number of lines left out, and loadTestSteps puts the steps
 * into a table and reports through a callback. Tests that report through record share one message
 * list, which they clear before the load.
 */
#include "testfile.h"

#include "atomicfile.h"
#include "cp1252.h"

#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CellTable freshTable() {
    CellTable table(TEST_COL_COUNT, TEST_ROW_COUNT);
    fillTestDefaults(table);
    return table;
}

const QByteArray HEADER_BYTES =
    "Test-File:\r\nReporter:;Ann\r\nUnit:;TEZ Power Source\r\nSerial #:;0000000001\r\n\r\n";
const TestHeader HEADER{"Ann", "TEZ Power Source", "0000000001"};

std::vector<QString> messages;
void record(const QString& message) {
    messages.push_back(message);
}

// Row 0 holds the titles and steps count from row 1. Step numbers are padded to two places: 9
// reads " 9", 200 keeps its three digits.
TEST(TestTable, FreshTableHoldsTwoHundredDefaultSteps) {
    const CellTable table = freshTable();
    EXPECT_EQ(table.gridRow(0), testTableTitles());
    EXPECT_EQ(table.gridRow(1),
              QStringList({" 1", "00.00.00.000", "END", "0", "0", "0", "", "", "", "1"}));
    EXPECT_EQ(table.cells(COL_NR, 9), " 9");
    EXPECT_EQ(table.cells(COL_NR, 200), "200");
    EXPECT_EQ(table.cells(COL_SHOW, 200), "1");
}

// Step 1 of a fresh table is already "END", and saving stops after it: five header lines and one
// step line.
TEST(TestFile, FreshTableSavesSixLines) {
    EXPECT_EQ(testFileBytes(HEADER, freshTable()),
              HEADER_BYTES + " 1;00.00.00.000;END;0;0;0;;;;1\r\n");
}

TEST(TestFile, StepsAreSavedUpToTheFirstEnd) {
    CellTable table = freshTable();
    // With no "END" left, nothing stops the saving early: 5 header lines and 200 steps make 205.
    for (std::int32_t row = 1; row <= 200; ++row)
        table.setCells(COL_COMMAND, row, "MEAS:VOLT?");
    EXPECT_EQ(testFileBytes(HEADER, table).count("\r\n"), 205);

    // The "END" in row 6 is still written and closes the file, 5 + 6 = 11 lines; the one in row 9
    // is not reached.
    table.setCells(COL_COMMAND, 6, "END");
    table.setCells(COL_COMMAND, 9, "END");
    const QByteArray bytes = testFileBytes(HEADER, table);
    EXPECT_EQ(bytes.count("\r\n"), 11);
    EXPECT_TRUE(bytes.endsWith(" 6;00.00.00.000;END;0;0;0;;;;1\r\n"));
}

// A step has ten cells whatever the line holds: the first nine separators cut it and missing cells
// come back empty.
TEST(TestFile, StepLineSplitsAtTheSeparators) {
    const struct {
        const char* line;
        QStringList cells;
    } cases[] = {
        {" 1;00.00.00.000;VOLT 5;1;2;3;4.5;6.5;Output;2",
         {" 1", "00.00.00.000", "VOLT 5", "1", "2", "3", "4.5", "6.5", "Output", "2"}},
        // Eight separators: the "Show" cell stays empty.
        {" 1;t;c;1;2;3;l;u;comment", {" 1", "t", "c", "1", "2", "3", "l", "u", "comment", ""}},
        // Separators past the ninth stay in the last cell.
        {" 1;t;c;1;2;3;l;u;comment;1;x;y",
         {" 1", "t", "c", "1", "2", "3", "l", "u", "comment", "1;x;y"}},
        {" 7;t;c", {" 7", "t", "c", "", "", "", "", "", "", ""}},
        {"", {"", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(splitTestLine(testCase.line), testCase.cells) << testCase.line;
}

TEST(TestFile, RoundTripKeepsEveryCellAndTheHeader) {
    CellTable table = freshTable();
    const QStringList step{" 1",    "00.00.02.500", "SOUR:VOLTAC,230", "NEXT", "0", "7",
                           "220.5", "240",          "Ausgang 50°C",    "2"};
    for (std::int32_t col = 0; col < TEST_COL_COUNT; ++col)
        table.setCells(col, 1, step[col]);
    // Row 3 keeps the default "END", so the file holds three steps and row 4 is the first that
    // loading must not touch.
    table.setCells(COL_COMMAND, 2, "MEAS:VOLT?");
    const TestHeader header{"Zoë", "Unit; with separator", "0042"};

    QTemporaryDir dir;
    const QString name = dir.filePath("test.tst");
    writeTestFile(name, header, table);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The degree sign is the single byte B0 in code page 1252. The literal is split because
    // "\xB0C" would be read as one longer hex escape.
    EXPECT_TRUE(file.readAll().contains("50\xB0"
                                        "C"));

    // Made without the defaults, so a cell that loading leaves alone is still empty.
    CellTable loaded(TEST_COL_COUNT, TEST_ROW_COUNT);
    messages.clear();
    const TestFileContent content = readTestFile(name, loaded, record);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(content.header.reporter, header.reporter);
    EXPECT_EQ(content.header.unit, header.unit);
    EXPECT_EQ(content.header.serial, header.serial);
    EXPECT_EQ(content.leftOut, 0);
    for (std::int32_t row = 1; row <= 3; ++row)
        EXPECT_EQ(loaded.gridRow(row), table.gridRow(row)) << row;
    EXPECT_EQ(loaded.gridRow(4), QStringList(TEST_COL_COUNT))
        << "rows past the file stay as they were";
}

// Row 1 has two wrong separators and row 3 has three, row 2 has none. That gives two messages, one
// per bad row, and the time text is kept as it was read.
TEST(TestFile, WrongTimeSeparatorsReportOncePerRowAndStillLoad) {
    const QByteArray bytes = HEADER_BYTES + " 1;0:00:01.000;VOLT 1;0;0;0;;;;1\r\n" +
                             " 2;00.00.01.000;VOLT 2;0;0;0;;;;1\r\n" +
                             " 3;00-00-01-000;END;0;0;0;;;;1\r\n";
    CellTable table = freshTable();
    messages.clear();
    loadTestSteps(parseTestFile(bytes), table, record);
    EXPECT_EQ(messages, std::vector<QString>({"Read Error Time !", "Read Error Time !"}));
    EXPECT_EQ(table.cells(COL_TIME, 1), "0:00:01.000");
    EXPECT_EQ(table.cells(COL_COMMAND, 3), "END");
}

TEST(TestFile, LoadingFewerStepsLeavesTheRestOfTheTable) {
    CellTable table = freshTable();
    for (std::int32_t row = 1; row <= 10; ++row)
        table.setCells(COL_COMMAND, row, QStringLiteral("OLD %1").arg(row));
    // The last line has no line end and still counts as a step.
    const QByteArray bytes = HEADER_BYTES + " 1;00.00.00.000;A;0;0;0;;;;1\r\n" +
                             " 2;00.00.00.000;B;0;0;0;;;;1\r\n" + " 3;00.00.00.000;END;0;0;0;;;;1";
    loadTestSteps(parseTestFile(bytes), table, nullptr);
    EXPECT_EQ(table.cells(COL_COMMAND, 3), "END");
    EXPECT_EQ(table.cells(COL_COMMAND, 4), "OLD 4");
    EXPECT_EQ(table.cells(COL_COMMAND, 10), "OLD 10");
}

TEST(TestFile, SurplusLinesAndHeadersWithoutSeparator) {
    // A header line without ";" gives an empty value. The unit is cut at the first ";" only and so
    // keeps its second one.
    QByteArray bytes = "Test-File:\r\nReporter Ann\r\nUnit:;U;V\r\n";
    bytes += "Serial #:;7\r\n\r\n";
    // Of 203 lines the first 200 fill the table; the other 3 are only counted.
    for (int line = 1; line <= 203; ++line)
        bytes += QByteArray::number(line) + ";00.00.00.000;X;0;0;0;;;;1\r\n";
    const TestFileContent content = parseTestFile(bytes);
    EXPECT_EQ(content.header.reporter, "");
    EXPECT_EQ(content.header.unit, "U;V");
    EXPECT_EQ(content.header.serial, "7");
    EXPECT_EQ(content.steps.size(), 200);
    EXPECT_EQ(content.leftOut, 3);
    EXPECT_EQ(content.steps.last()[COL_NR], "200");

    EXPECT_EQ(parseTestFile("Test-File:\r\n").header.unit, "");
}

// A ";" or a line break inside a cell would shift the cells when the file is read back, so both
// are dropped. The comma, which commands use, stays.
TEST(TestFile, CellsCannotTakeSeparatorsOrLineBreaks) {
    EXPECT_EQ(cleanStepCell("a;b\r\nc\n"), "abc");
    EXPECT_EQ(cleanStepCell("SOUR:VOLTAC,230"), "SOUR:VOLTAC,230");
}

// testFileProblem returns an empty text when the file may run, otherwise the reason. Lines count
// from 1 over the whole file, so behind this header step n is line n + 5.
TEST(TestFile, OnlyARealTestCanRun) {
    const QByteArray header = "Test-File:\r\nReporter:;a\r\nUnit:;b\r\nSerial #:;c\r\n\r\n";
    const QByteArray step = " 1;00.00.00.000;VOLT 1;0;0;0;;;;1\r\n";
    const QByteArray end = " 2;00.00.00.000;END;0;0;0;;;;1\r\n";
    QByteArray twoHundredOne = header;
    for (int row = 0; row < 201; ++row)
        twoHundredOne += step;
    // Cutting one step's length off the end leaves exactly 200 steps.
    const QByteArray twoHundred = twoHundredOne.left(twoHundredOne.size() - step.size());
    // Seven whole steps, then the file cut inside step 8 (line 13).
    QByteArray cut = header;
    for (int row = 0; row < 7; ++row)
        cut += step;
    cut += " 8;00.00.00.500;MEAS:VO";
    QByteArray random = "Test-File:\r\n";
    // The fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same 4096 bytes in
    // each run, so a failure can be repeated.
    quint32 seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        random += static_cast<char>(seed >> 24);
    }
    const struct {
        QByteArray bytes;
        const char* problem; // part of the message; "" when it can run
    } cases[] = {
        {"", "empty"},
        {"\r\n \r\n", "empty"},
        {"Test-Report:\r\nReporter:;a\r\n", "report"},
        {"\x7f"
         "ELF\x02\x01 junk",
         "not a test file"},
        {"test-file:\r\n", "not a test file"},
        {header, "no step"},
        {header + end, "no step"},
        {header + step + end, ""},
        {twoHundredOne, "201 step lines"},
        // Only a full table may go without "END"; a shorter file was cut.
        {header + step, "ends at line 6 without a step \"END\": it is cut short"},
        {twoHundred, ""},
        {cut, "line 13 (step 8) is not a step line: it has 2 \";\""},
        {random, "is not a step line"},
        {header + step + "\r\n" + end, "line 7 (step 2) is not a step line: it has 0"},
        // Eight ";" are a step with an empty "Show"; after "END" nothing counts.
        {header + " 1;00.00.00.000;VOLT 1;0;0;0;;;\r\n" + end, ""},
        {header + step + end + "junk after the end\r\n", ""},
    };
    for (const auto& testCase : cases) {
        const QString problem = testFileProblem(testCase.bytes);
        // Every string contains the empty text, so cases without a problem need the exact
        // comparison.
        if (*testCase.problem)
            EXPECT_TRUE(problem.contains(testCase.problem))
                << testCase.bytes.constData() << problem.toStdString();
        else
            EXPECT_EQ(problem, "") << testCase.bytes.constData();
    }
}

TEST(TestFile, WholeNumbersBeyond32BitsAreReportedOnLoadAndRefusedForARun) {
    const QByteArray header = "Test-File:\r\nReporter:;a\r\nUnit:;b\r\nSerial #:;c\r\n\r\n";
    // Both ends of the 32-bit range pass and the next number beyond either end is refused. Text
    // such as "abc" or "NEXT" is not reported here, and which values are checked depends on the
    // command.
    const struct {
        const char* step;    // the first step line; an "END" line follows
        const char* problem; // part of the message; "" when none
    } cases[] = {
        {" 1;00.00.00.000;GOTO;1;0;2147483647;;;;1", ""},
        {" 1;00.00.00.000;GOTO;1;0;-2147483648;;;;1", ""},
        {" 1;00.00.00.000;GOTO;1;0;2147483648;;;;1", "Step 1, Value 3: '2147483648'"},
        {" 1;00.00.00.000;GOTO;-2147483649;0;1;;;;1", "Step 1, Value 1: '-2147483649'"},
        {" 1;00.00.00.000;GOTO;1;0;99999999999999999999;;;;1", "Step 1, Value 3"},
        {" 1;00.00.00.000;GOTO;1;0;abc;;;;1", ""},
        {" 1;00.00.00.000;MEAS?;99999999999;0;NEXT;1;2;;1", "Step 1, Value 1"},
        {" 1;00.00.00.000;MEAS?;NEXT;0;4294967296;1;2;;1", "Step 1, Value 3"},
        {" 1;00.00.00.000;EXTVAC;1;0;4294967296;1;2;;1", "Step 1, Value 3"},
        // Values of the variable keywords are decimal numbers, not targets.
        {" 1;00.00.00.000;@SETVAR01;99999999999;0;0;;;;1", ""},
        {" 1;00.00.00.000;UACTIME;86400000;0;0;;;;1", ""},
    };
    for (const auto& testCase : cases) {
        const QByteArray bytes = header + testCase.step + "\r\n 2;00.00.00.000;END;0;0;0;;;;1\r\n";
        const QString problem = testFileProblem(bytes);
        QStringList reported;
        CellTable table = freshTable();
        loadTestSteps(parseTestFile(bytes), table,
                      [&reported](const QString& message) { reported.append(message); });
        if (*testCase.problem) {
            EXPECT_TRUE(problem.contains(testCase.problem)) << problem.toStdString();
            EXPECT_TRUE(problem.contains("not a whole number from -2147483648 to 2147483647"));
            // Loading gives one message, word for word the text that refuses the run.
            EXPECT_EQ(reported, QStringList{problem}) << testCase.step;
        } else {
            EXPECT_EQ(problem, "") << testCase.step;
            EXPECT_TRUE(reported.isEmpty()) << testCase.step;
        }
    }
}

// A day has 24 * 60 * 60 * 1000 = 86400000 ms, which the test above accepts; this is one more.
TEST(TestFile, AUacTimeBeyondADayIsRefusedAtLoad) {
    const QByteArray bytes =
        QByteArray("Test-File:\r\nReporter:;a\r\nUnit:;b\r\nSerial #:;c\r\n\r\n") +
        " 1;00.00.00.000;UACTIME;86400001;0;0;;;;1\r\n"
        " 2;00.00.00.000;END;0;0;0;;;;1\r\n";
    EXPECT_TRUE(
        testFileProblem(bytes).contains("Step 1, Value 1: '86400001' ms is beyond 24 hours"))
        << testFileProblem(bytes).toStdString();
}

TEST(TestFile, MissingFileRaises) {
    CellTable table = freshTable();
    EXPECT_THROW(readTestFile("/nonexistent/dir/x.tst", table, nullptr), FileError);
    EXPECT_THROW(writeTestFile("/nonexistent/dir/x.tst", HEADER, table), FileError);
}

} // namespace

namespace {

// The mark runs upward from row 3 to row 2, so its length is 3 - 2 + 1 = 2. Copying starts at
// FROM_ROW all the same and goes down: rows 3 and 4 land in rows 7 and 8.
TEST(TestTableBlocks, CopyLeavesShowAndUpwardBlocksCountDown) {
    CellTable table = freshTable();
    for (std::int32_t row = 1; row <= 8; ++row) {
        table.setCells(COL_COMMAND, row, QStringLiteral("C%1").arg(row));
        // Source row 3 gets "0" and target row 7 gets "1", so a copied Show cell would be noticed.
        table.setCells(COL_SHOW, row, QString::number(row % 3));
    }
    BlockAnchors anchors;
    anchors.FROM_ROW = 3;
    anchors.TO_ROW = 2; // released above the start: rows 3 and 4
    anchors.C1_FROM_ROW = 7;
    EXPECT_EQ(blockLength(anchors, testBlockRules()), 2);
    copyBlock(table, anchors, testBlockRules());
    EXPECT_EQ(table.cells(COL_COMMAND, 7), "C3");
    EXPECT_EQ(table.cells(COL_COMMAND, 8), "C4");
    EXPECT_EQ(table.cells(COL_SHOW, 7), "1") << "the Show column is not copied";
}

} // namespace
