/*
 * Writes step tables to a temporary directory, then checks the raw bytes and what loading them
 * does to a table. Contents are compared as bytes because the encoding, the padding and the line
 * ends belong to the format. Loading goes through the fixture, which collects reported messages; a
 * malformed time is reported there while loading goes on, whereas a file that cannot be opened
 * raises FileError.
 */
#include "atomicfile.h"
#include "seqfile.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns a new table by value, so a test can edit its copy and still compare with untouched
// defaults.
CellTable freshTable() {
    CellTable table(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    fillSequenceDefaults(table);
    return table;
}

void writeBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    // ASSERT leaves just this helper, not the calling test, and it needs a void function.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes reach the disk when the QFile is destroyed at the end of the helper, before the
    // caller reads them.
    file.write(bytes);
}

QByteArray readBytes(const QString& fileName) {
    QFile file(fileName);
    // ASSERT cannot be used in a function that returns a value. After a failed open the result is
    // empty and the caller's comparison fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

class SequenceFile : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Loads a file and records the messages it reports.
    void load(const QString& fileName, RowTable& table) {
        // The messages add up over several loads in one test; an exception passes through to the
        // caller.
        readSequenceFile(fileName, table, [this](const QString& m) { reports.append(m); });
    }

    QTemporaryDir dir;
    QStringList reports;
};

TEST_F(SequenceFile, FreshTableSavesFiftyDefaultLinesAndLoadsBack) {
    const CellTable fresh = freshTable();
    writeSequenceFile(path("fresh.seq"), fresh);

    // Splitting at LF leaves the CR on each line and one empty piece behind the last LF.
    const QList<QByteArray> lines = readBytes(path("fresh.seq")).split('\n');
    ASSERT_EQ(lines.size(), 51); // 50 lines, each ended by CR LF
    EXPECT_EQ(lines[0], " 1;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(lines[8], " 9;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(lines[9], "10;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(lines[49], "50;00.00.00.000;END;0;50;0\r");
    EXPECT_EQ(lines[50], "");

    // This table does not get the defaults, so the cells compared below must have come from the
    // file.
    CellTable loaded(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    load(path("fresh.seq"), loaded);
    for (std::int32_t row = 1; row < SEQ_ROW_COUNT; ++row)
        EXPECT_EQ(loaded.gridRow(row), fresh.gridRow(row)) << "row " << row;
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SequenceFile, EditedTableRoundTripsInWindows1252) {
    CellTable table = freshTable();
    table.setCells(1, 1, "00.00.01.500");
    table.setCells(2, 1, "UAC");
    table.setCells(3, 1, "230.5");
    table.setCells(5, 1, "");
    table.setCells(2, 2, "");
    table.setCells(3, 2, QString::fromUtf8("12\u00b0 \u00e9"));
    // A separator is harmless in the last column alone, because loading stops splitting after the
    // fifth one. In an earlier column it would shift the cells behind it.
    table.setCells(5, 50, "last; with separator");
    writeSequenceFile(path("edited.seq"), table);

    const QByteArray bytes = readBytes(path("edited.seq"));
    // Row 1 ends in "50;" because its last cell is empty: the separator is still written, which
    // keeps the column count at six.
    EXPECT_TRUE(
        bytes.startsWith(" 1;00.00.01.500;UAC;230.5;50;\r\n 2;00.00.00.000;;12\xb0 \xe9;50;0\r\n"));

    CellTable loaded(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    load(path("edited.seq"), loaded);
    for (std::int32_t row = 1; row < SEQ_ROW_COUNT; ++row)
        EXPECT_EQ(loaded.gridRow(row), table.gridRow(row)) << "row " << row;
}

TEST_F(SequenceFile, ShortFileChangesOnlyItsRowsAndLongFileStopsAtFifty) {
    QByteArray ten;
    for (int k = 1; k <= 10; ++k)
        ten += QByteArray::number(k) + ";00.00.00.100;UAC;" + QByteArray::number(k) + ";60;1\r\n";
    writeBytes(path("ten.seq"), ten);
    CellTable table = freshTable();
    // Row 11 lies just behind the ten lines of the file, so this text shows whether loading
    // touches rows the file does not have.
    table.setCells(3, 11, "kept");
    load(path("ten.seq"), table);
    EXPECT_EQ(table.gridRow(10), QStringList({"10", "00.00.00.100", "UAC", "10", "60", "1"}));
    EXPECT_EQ(table.gridRow(11), QStringList({"11", "00.00.00.000", "END", "kept", "50", "0"}));
    EXPECT_EQ(table.gridRow(50), freshTable().gridRow(50));

    QByteArray sixty;
    for (int k = 1; k <= 60; ++k)
        sixty += "L" + QByteArray::number(k) + ";00.00.00.000;UAC;0;50;0\r\n";
    writeBytes(path("sixty.seq"), sixty);
    load(path("sixty.seq"), table);
    EXPECT_EQ(table.gridRowCount(), SEQ_ROW_COUNT);
    EXPECT_EQ(table.cells(0, 50), "L50");
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SequenceFile, EveryKindOfLineEndEndsALine) {
    // In order: CR alone, LF with no end on the last line, CR LF, and a mixture of CR and CR LF
    // within one file.
    const char* const files[] = {
        "1;00.00.00.100;UAC;1;60;1\r2;00.00.00.200;UDC;2;60;1\r",
        "1;00.00.00.100;UAC;1;60;1\n2;00.00.00.200;UDC;2;60;1",
        "1;00.00.00.100;UAC;1;60;1\r\n2;00.00.00.200;UDC;2;60;1\r\n",
        "1;00.00.00.100;UAC;1;60;1\r2;00.00.00.200;UDC;2;60;1\r\n",
    };
    for (const char* bytes : files) {
        SCOPED_TRACE(bytes);
        writeBytes(path("ends.seq"), bytes);
        CellTable table = freshTable();
        load(path("ends.seq"), table);
        EXPECT_EQ(table.gridRow(1), QStringList({"1", "00.00.00.100", "UAC", "1", "60", "1"}));
        EXPECT_EQ(table.gridRow(2), QStringList({"2", "00.00.00.200", "UDC", "2", "60", "1"}));
        // A line end at the end of the file must not count as one more empty line, since an empty
        // line would clear row 3.
        EXPECT_EQ(table.gridRow(3), freshTable().gridRow(3));
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SequenceFile, LinesAreSplitAtTheFirstFiveSeparators) {
    // The first line has seven separators: five split it into six cells, and the other two stay as
    // text in the last cell, "2;x;y".
    writeBytes(path("fields.seq"), "1;00.00.00.000;UAC;1;50;2;x;y\r\n"
                                   "2;00.00.00.000;UDC\r\n"
                                   "\n"
                                   "4;00.00.00.000;FREQ;1;2;3");
    CellTable table = freshTable();
    load(path("fields.seq"), table);
    EXPECT_EQ(table.gridRow(1), QStringList({"1", "00.00.00.000", "UAC", "1", "50", "2;x;y"}));
    // Fewer separators fill what they have and empty the rest of the row.
    EXPECT_EQ(table.gridRow(2), QStringList({"2", "00.00.00.000", "UDC", "", "", ""}));
    // An empty line still uses up a row and clears it, the number cell included.
    EXPECT_EQ(table.gridRow(3), QStringList({"", "", "", "", "", ""}));
    // LF alone and a missing last line end are read as well.
    EXPECT_EQ(table.gridRow(4), QStringList({"4", "00.00.00.000", "FREQ", "1", "2", "3"}));
    EXPECT_EQ(reports, QStringList({"Read Error Time !"})); // the empty line
}

TEST_F(SequenceFile, BadTimeIsReportedPerLineAndStillLoaded) {
    writeBytes(path("time.seq"), " 1;0:00:01.000;UAC;1;50;0\r\n"
                                 " 2;00.00.01.000;UAC;1;50;0\r\n"
                                 " 3;00.00.01;UAC;1;50;0\r\n");
    CellTable table = freshTable();
    load(path("time.seq"), table);
    EXPECT_EQ(reports, QStringList({"Read Error Time !", "Read Error Time !"}));
    EXPECT_EQ(table.cells(1, 1), "0:00:01.000");
    EXPECT_EQ(table.cells(1, 3), "00.00.01");
}

// Positions count from 1, and nothing but the three periods is looked at. "ab.cd.ef.ghij" passes
// although it has no digits, and "99.99.99." passes with nothing behind the last period.
TEST(TimeCell, SeparatorsMustSitAtCharacters369) {
    const struct {
        const char* time;
        bool ok;
    } cases[] = {{"00.00.00.000", true},  {"99.99.99.", true},     {"ab.cd.ef.ghij", true},
                 {"0:00:01.000", false},  {"00.00.00", false},     {"", false},
                 {"00:00.00.000", false}, {"00.00:00.000", false}, {"00.00.00:000", false}};
    for (const auto& testCase : cases)
        EXPECT_EQ(timeCellOk(testCase.time), testCase.ok) << testCase.time;
}

TEST_F(SequenceFile, CsvExportQuotesCellsWithBlanksQuotesAndCommas) {
    CellTable table = freshTable();
    table.setCells(3, 2, "a\"b");
    table.setCells(4, 2, "1,5");
    table.setCells(5, 2, "");
    table.setCells(1, 3, "tab\there");
    table.setCells(2, 3, QString::fromUtf8("\u00b0C"));
    exportSequenceCsv(path("t.csv"), table);

    const QList<QByteArray> lines = readBytes(path("t.csv")).split('\n');
    // The heading row is exported as well, which makes one line more than in a sequence file.
    ASSERT_EQ(lines.size(), 52); // 51 lines, each ended by CR LF
    EXPECT_EQ(lines[0], "Nr.,Time,Command,\"Value 1\",Frequenz,\"Value 2\"\r");
    // The padding blank in front of the numbers 1 to 9 is enough to have them quoted; from 10 on
    // the quotes go away.
    EXPECT_EQ(lines[1], "\" 1\",00.00.00.000,END,0,50,0\r");
    // A quote inside a cell is doubled, and an empty cell stays empty without quotes.
    EXPECT_EQ(lines[2], "\" 2\",00.00.00.000,END,\"a\"\"b\",\"1,5\",\r");
    // The literal is split after \xb0 because C is a hex digit and would be taken into the escape.
    EXPECT_EQ(lines[3], "\" 3\",\"tab\there\",\xb0"
                        "C,0,50,0\r");
    EXPECT_EQ(lines[9].left(5), "\" 9\",");
    EXPECT_EQ(lines[10], "10,00.00.00.000,END,0,50,0\r");
    EXPECT_EQ(lines[50], "50,00.00.00.000,END,0,50,0\r");
}

TEST_F(SequenceFile, FileErrorsRaiseAndSavingReplacesTheWholeFile) {
    CellTable table = freshTable();
    EXPECT_THROW(load(path("missing.seq"), table), FileError);
    EXPECT_THROW(writeSequenceFile(path("no/such/dir.seq"), table), FileError);
    EXPECT_THROW(exportSequenceCsv(path("no/such/dir.csv"), table), FileError);

    // The default table takes 50 lines of 28 bytes, 1400 in all, so a write over the old 5000
    // bytes without replacing them would leave a tail.
    writeBytes(path("old.seq"), QByteArray(5000, 'x'));
    writeSequenceFile(path("old.seq"), table);
    EXPECT_EQ(readBytes(path("old.seq")), sequenceFileBytes(table));
    // No temporary file stays behind, and the failed saves above created nothing here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.seq"}));
}

TEST(DefaultSuffix, IsAddedOnlyToNamesWithoutExtension) {
    EXPECT_EQ(withDefaultSuffix("/tmp/run", "seq"), "/tmp/run.seq");
    EXPECT_EQ(withDefaultSuffix("/tmp/run.txt", "seq"), "/tmp/run.txt");
    // The dot in the directory name does not count as an extension.
    EXPECT_EQ(withDefaultSuffix("/tmp/my.dir/run", "csv"), "/tmp/my.dir/run.csv");
    // An empty name stays empty and does not become ".seq".
    EXPECT_EQ(withDefaultSuffix("", "seq"), "");
}

} // namespace
