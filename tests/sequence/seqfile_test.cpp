#include "seqfile.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TCellTable FreshTable() {
    TCellTable Table(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    FillSequenceDefaults(Table);
    return Table;
}

void WriteBytes(const QString& FileName, const QByteArray& Bytes) {
    QFile File(FileName);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

QByteArray ReadBytes(const QString& FileName) {
    QFile File(FileName);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll();
}

class SequenceFile : public ::testing::Test {
protected:
    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    // Loads a file and records the messages it reports.
    void Load(const QString& FileName, TRowTable& Table) {
        ReadSequenceFile(FileName, Table, [this](const QString& M) { Reports.append(M); });
    }

    QTemporaryDir Dir;
    QStringList Reports;
};

TEST_F(SequenceFile, FreshTableSavesFiftyDefaultLinesAndLoadsBack) {
    const TCellTable Fresh = FreshTable();
    WriteSequenceFile(Path("fresh.seq"), Fresh);

    const QList<QByteArray> Lines = ReadBytes(Path("fresh.seq")).split('\n');
    ASSERT_EQ(Lines.size(), 51); // 50 lines, each ended by CR LF
    EXPECT_EQ(Lines[0], " 1;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(Lines[8], " 9;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(Lines[9], "10;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(Lines[49], "50;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(Lines[50], "");

    TCellTable Loaded(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    Load(Path("fresh.seq"), Loaded);
    for (std::int32_t Row = 1; Row < SEQ_ROW_COUNT; ++Row)
        EXPECT_EQ(Loaded.Row(Row), Fresh.Row(Row)) << "row " << Row;
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(SequenceFile, EditedTableRoundTripsInWindows1252) {
    TCellTable Table = FreshTable();
    Table.SetCells(1, 1, "00.00.01.500");
    Table.SetCells(2, 1, "UAC");
    Table.SetCells(3, 1, "230.5");
    Table.SetCells(5, 1, "");
    Table.SetCells(2, 2, "");
    Table.SetCells(3, 2, QString::fromUtf8("12\u00b0 \u00e9"));
    Table.SetCells(5, 50, "last; with separator");
    WriteSequenceFile(Path("edited.seq"), Table);

    const QByteArray Bytes = ReadBytes(Path("edited.seq"));
    EXPECT_TRUE(
        Bytes.startsWith(" 1;00.00.01.500;UAC;230.5;50;\r\n 2;00.00.00.000;;12\xb0 \xe9;50;0\r\n"));

    TCellTable Loaded(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    Load(Path("edited.seq"), Loaded);
    for (std::int32_t Row = 1; Row < SEQ_ROW_COUNT; ++Row)
        EXPECT_EQ(Loaded.Row(Row), Table.Row(Row)) << "row " << Row;
}

TEST_F(SequenceFile, ShortFileChangesOnlyItsRowsAndLongFileStopsAtFifty) {
    QByteArray Ten;
    for (int K = 1; K <= 10; ++K)
        Ten += QByteArray::number(K) + ";00.00.00.100;UAC;" + QByteArray::number(K) + ";60;1\r\n";
    WriteBytes(Path("ten.seq"), Ten);
    TCellTable Table = FreshTable();
    Table.SetCells(3, 11, "kept");
    Load(Path("ten.seq"), Table);
    EXPECT_EQ(Table.Row(10), QStringList({"10", "00.00.00.100", "UAC", "10", "60", "1"}));
    EXPECT_EQ(Table.Row(11), QStringList({"11", "00.00.00.000", "END", "kept", "50", "0"}));
    EXPECT_EQ(Table.Row(50), FreshTable().Row(50));

    QByteArray Sixty;
    for (int K = 1; K <= 60; ++K)
        Sixty += "L" + QByteArray::number(K) + ";00.00.00.000;UAC;0;50;0\r\n";
    WriteBytes(Path("sixty.seq"), Sixty);
    Load(Path("sixty.seq"), Table);
    EXPECT_EQ(Table.RowCount(), SEQ_ROW_COUNT);
    EXPECT_EQ(Table.Cells(0, 50), "L50");
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(SequenceFile, LinesAreSplitAtTheFirstFiveSeparators) {
    WriteBytes(Path("fields.seq"), "1;00.00.00.000;UAC;1;50;2;x;y\r\n"
                                   "2;00.00.00.000;UDC\r\n"
                                   "\n"
                                   "4;00.00.00.000;FREQ;1;2;3");
    TCellTable Table = FreshTable();
    Load(Path("fields.seq"), Table);
    EXPECT_EQ(Table.Row(1), QStringList({"1", "00.00.00.000", "UAC", "1", "50", "2;x;y"}));
    // Fewer separators fill what they have and empty the rest of the row.
    EXPECT_EQ(Table.Row(2), QStringList({"2", "00.00.00.000", "UDC", "", "", ""}));
    EXPECT_EQ(Table.Row(3), QStringList({"", "", "", "", "", ""}));
    // LF alone and a missing last line end are read as well.
    EXPECT_EQ(Table.Row(4), QStringList({"4", "00.00.00.000", "FREQ", "1", "2", "3"}));
    EXPECT_EQ(Reports, QStringList({"Read Error Time !"})); // the empty line
}

TEST_F(SequenceFile, BadTimeIsReportedPerLineAndStillLoaded) {
    WriteBytes(Path("time.seq"), " 1;0:00:01.000;UAC;1;50;0\r\n"
                                 " 2;00.00.01.000;UAC;1;50;0\r\n"
                                 " 3;00.00.01;UAC;1;50;0\r\n");
    TCellTable Table = FreshTable();
    Load(Path("time.seq"), Table);
    EXPECT_EQ(Reports, QStringList({"Read Error Time !", "Read Error Time !"}));
    EXPECT_EQ(Table.Cells(1, 1), "0:00:01.000");
    EXPECT_EQ(Table.Cells(1, 3), "00.00.01");
}

TEST(TimeCell, SeparatorsMustSitAtCharacters369) {
    const struct {
        const char* Time;
        bool Ok;
    } Cases[] = {{"00.00.00.000", true},  {"99.99.99.", true},     {"ab.cd.ef.ghij", true},
                 {"0:00:01.000", false},  {"00.00.00", false},     {"", false},
                 {"00:00.00.000", false}, {"00.00:00.000", false}, {"00.00.00:000", false}};
    for (const auto& Case : Cases)
        EXPECT_EQ(TimeCellOk(Case.Time), Case.Ok) << Case.Time;
}

TEST_F(SequenceFile, CsvExportQuotesCellsWithBlanksQuotesAndCommas) {
    TCellTable Table = FreshTable();
    Table.SetCells(3, 2, "a\"b");
    Table.SetCells(4, 2, "1,5");
    Table.SetCells(5, 2, "");
    Table.SetCells(1, 3, "tab\there");
    Table.SetCells(2, 3, QString::fromUtf8("\u00b0C"));
    ExportSequenceCsv(Path("t.csv"), Table);

    const QList<QByteArray> Lines = ReadBytes(Path("t.csv")).split('\n');
    ASSERT_EQ(Lines.size(), 52); // 51 lines, each ended by CR LF
    EXPECT_EQ(Lines[0], "Nr.,Time,Command,\"Value 1\",Frequenz,\"Value 2\"\r");
    EXPECT_EQ(Lines[1], "\" 1\",00.00.00.000,END,0,50,0\r");
    EXPECT_EQ(Lines[2], "\" 2\",00.00.00.000,END,\"a\"\"b\",\"1,5\",\r");
    EXPECT_EQ(Lines[3], "\" 3\",\"tab\there\",\xb0"
                        "C,0,50,0\r");
    EXPECT_EQ(Lines[9].left(5), "\" 9\",");
    EXPECT_EQ(Lines[10], "10,00.00.00.000,END,0,50,0\r");
    EXPECT_EQ(Lines[50], "50,00.00.00.000,END,0,50,0\r");
}

TEST_F(SequenceFile, FileErrorsRaiseAndSavingReplacesTheWholeFile) {
    TCellTable Table = FreshTable();
    EXPECT_THROW(Load(Path("missing.seq"), Table), EFileError);
    EXPECT_THROW(WriteSequenceFile(Path("no/such/dir.seq"), Table), EFileError);
    EXPECT_THROW(ExportSequenceCsv(Path("no/such/dir.csv"), Table), EFileError);

    WriteBytes(Path("old.seq"), QByteArray(5000, 'x'));
    WriteSequenceFile(Path("old.seq"), Table);
    EXPECT_EQ(ReadBytes(Path("old.seq")), SequenceFileBytes(Table));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"old.seq"}));
}

TEST(DefaultSuffix, IsAddedOnlyToNamesWithoutExtension) {
    EXPECT_EQ(WithDefaultSuffix("/tmp/run", "seq"), "/tmp/run.seq");
    EXPECT_EQ(WithDefaultSuffix("/tmp/run.txt", "seq"), "/tmp/run.txt");
    EXPECT_EQ(WithDefaultSuffix("/tmp/my.dir/run", "csv"), "/tmp/my.dir/run.csv");
    EXPECT_EQ(WithDefaultSuffix("", "seq"), "");
}

} // namespace
