#include "testfile.h"

#include "cp1252.h"
#include "textfile.h"

#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TCellTable FreshTable() {
    TCellTable Table(TEST_COL_COUNT, TEST_ROW_COUNT);
    FillTestDefaults(Table);
    return Table;
}

const QByteArray HEADER_BYTES =
    "Test-File:\r\nReporter:;Ann\r\nUnit:;TEZ Power Source\r\nSerial #:;0000000001\r\n\r\n";
const TTestHeader HEADER{"Ann", "TEZ Power Source", "0000000001"};

std::vector<QString> Messages;
void Record(const QString& Message) {
    Messages.push_back(Message);
}

TEST(TestTable, FreshTableHoldsTwoHundredDefaultSteps) {
    const TCellTable Table = FreshTable();
    EXPECT_EQ(Table.Row(0), TestTableTitles());
    EXPECT_EQ(Table.Row(1),
              QStringList({" 1", "00.00.00.000", "END", "0", "0", "0", "", "", "", "1"}));
    EXPECT_EQ(Table.Cells(COL_NR, 9), " 9");
    EXPECT_EQ(Table.Cells(COL_NR, 200), "200");
    EXPECT_EQ(Table.Cells(COL_SHOW, 200), "1");
}

TEST(TestFile, FreshTableSavesSixLines) {
    EXPECT_EQ(TestFileBytes(HEADER, FreshTable()),
              HEADER_BYTES + " 1;00.00.00.000;END;0;0;0;;;;1\r\n");
}

TEST(TestFile, StepsAreSavedUpToTheFirstEnd) {
    TCellTable Table = FreshTable();
    for (std::int32_t Row = 1; Row <= 200; ++Row)
        Table.SetCells(COL_COMMAND, Row, "MEAS:VOLT?");
    EXPECT_EQ(TestFileBytes(HEADER, Table).count("\r\n"), 205);

    Table.SetCells(COL_COMMAND, 6, "END");
    Table.SetCells(COL_COMMAND, 9, "END");
    const QByteArray Bytes = TestFileBytes(HEADER, Table);
    EXPECT_EQ(Bytes.count("\r\n"), 11);
    EXPECT_TRUE(Bytes.endsWith(" 6;00.00.00.000;END;0;0;0;;;;1\r\n"));
}

TEST(TestFile, StepLineSplitsAtTheSeparators) {
    const struct {
        const char* Line;
        QStringList Cells;
    } Cases[] = {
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
    for (const auto& Case : Cases)
        EXPECT_EQ(SplitTestLine(Case.Line), Case.Cells) << Case.Line;
}

TEST(TestFile, RoundTripKeepsEveryCellAndTheHeader) {
    TCellTable Table = FreshTable();
    const QStringList Step{" 1",    "00.00.02.500", "SOUR:VOLTAC,230", "NEXT", "0", "7",
                           "220.5", "240",          "Ausgang 50°C",    "2"};
    for (std::int32_t Col = 0; Col < TEST_COL_COUNT; ++Col)
        Table.SetCells(Col, 1, Step[Col]);
    Table.SetCells(COL_COMMAND, 2, "MEAS:VOLT?");
    const TTestHeader Header{"Zoë", "Unit; with separator", "0042"};

    QTemporaryDir Dir;
    const QString Name = Dir.filePath("test.tst");
    WriteTestFile(Name, Header, Table);
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_TRUE(File.readAll().contains("50\xB0"
                                        "C"));

    TCellTable Loaded(TEST_COL_COUNT, TEST_ROW_COUNT);
    Messages.clear();
    const TTestFileContent Content = ReadTestFile(Name, Loaded, Record);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Content.Header.Reporter, Header.Reporter);
    EXPECT_EQ(Content.Header.Unit, Header.Unit);
    EXPECT_EQ(Content.Header.Serial, Header.Serial);
    EXPECT_EQ(Content.LeftOut, 0);
    for (std::int32_t Row = 1; Row <= 3; ++Row)
        EXPECT_EQ(Loaded.Row(Row), Table.Row(Row)) << Row;
    EXPECT_EQ(Loaded.Row(4), QStringList(TEST_COL_COUNT)) << "rows past the file stay as they were";
}

TEST(TestFile, WrongTimeSeparatorsReportOncePerRowAndStillLoad) {
    const QByteArray Bytes = HEADER_BYTES + " 1;0:00:01.000;VOLT 1;0;0;0;;;;1\r\n" +
                             " 2;00.00.01.000;VOLT 2;0;0;0;;;;1\r\n" +
                             " 3;00-00-01-000;END;0;0;0;;;;1\r\n";
    TCellTable Table = FreshTable();
    Messages.clear();
    LoadTestSteps(ParseTestFile(Bytes), Table, Record);
    EXPECT_EQ(Messages, std::vector<QString>({"Read Error Time !", "Read Error Time !"}));
    EXPECT_EQ(Table.Cells(COL_TIME, 1), "0:00:01.000");
    EXPECT_EQ(Table.Cells(COL_COMMAND, 3), "END");
}

TEST(TestFile, LoadingFewerStepsLeavesTheRestOfTheTable) {
    TCellTable Table = FreshTable();
    for (std::int32_t Row = 1; Row <= 10; ++Row)
        Table.SetCells(COL_COMMAND, Row, QStringLiteral("OLD %1").arg(Row));
    const QByteArray Bytes = HEADER_BYTES + " 1;00.00.00.000;A;0;0;0;;;;1\r\n" +
                             " 2;00.00.00.000;B;0;0;0;;;;1\r\n" + " 3;00.00.00.000;END;0;0;0;;;;1";
    LoadTestSteps(ParseTestFile(Bytes), Table, nullptr);
    EXPECT_EQ(Table.Cells(COL_COMMAND, 3), "END");
    EXPECT_EQ(Table.Cells(COL_COMMAND, 4), "OLD 4");
    EXPECT_EQ(Table.Cells(COL_COMMAND, 10), "OLD 10");
}

TEST(TestFile, SurplusLinesAndHeadersWithoutSeparator) {
    QByteArray Bytes = "Test-File:\r\nReporter Ann\r\nUnit:;U;V\r\n";
    Bytes += "Serial #:;7\r\n\r\n";
    for (int Line = 1; Line <= 203; ++Line)
        Bytes += QByteArray::number(Line) + ";00.00.00.000;X;0;0;0;;;;1\r\n";
    const TTestFileContent Content = ParseTestFile(Bytes);
    EXPECT_EQ(Content.Header.Reporter, "");
    EXPECT_EQ(Content.Header.Unit, "U;V");
    EXPECT_EQ(Content.Header.Serial, "7");
    EXPECT_EQ(Content.Steps.size(), 200);
    EXPECT_EQ(Content.LeftOut, 3);
    EXPECT_EQ(Content.Steps.last()[COL_NR], "200");

    EXPECT_EQ(ParseTestFile("Test-File:\r\n").Header.Unit, "");
}

TEST(TestFile, CellsCannotTakeSeparatorsOrLineBreaks) {
    EXPECT_EQ(CleanStepCell("a;b\r\nc\n"), "abc");
    EXPECT_EQ(CleanStepCell("SOUR:VOLTAC,230"), "SOUR:VOLTAC,230");
}

TEST(TestFile, MissingFileRaises) {
    TCellTable Table = FreshTable();
    EXPECT_THROW(ReadTestFile("/nonexistent/dir/x.tst", Table, nullptr), EFileError);
    EXPECT_THROW(WriteTestFile("/nonexistent/dir/x.tst", HEADER, Table), EFileError);
}

} // namespace

namespace {

TEST(TestTableBlocks, CopyLeavesShowAndUpwardBlocksCountDown) {
    TCellTable Table = FreshTable();
    for (std::int32_t Row = 1; Row <= 8; ++Row) {
        Table.SetCells(COL_COMMAND, Row, QStringLiteral("C%1").arg(Row));
        Table.SetCells(COL_SHOW, Row, QString::number(Row % 3));
    }
    TBlockAnchors Anchors;
    Anchors.FROM_ROW = 3;
    Anchors.TO_ROW = 2; // released above the start: rows 3 and 4
    Anchors.C1_FROM_ROW = 7;
    EXPECT_EQ(BlockLength(Anchors, TestBlockRules()), 2);
    CopyBlock(Table, Anchors, TestBlockRules());
    EXPECT_EQ(Table.Cells(COL_COMMAND, 7), "C3");
    EXPECT_EQ(Table.Cells(COL_COMMAND, 8), "C4");
    EXPECT_EQ(Table.Cells(COL_SHOW, 7), "1") << "the Show column is not copied";
}

} // namespace
