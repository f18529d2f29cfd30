/*
 * Checks that deleting, copying and moving blocks of table rows puts the rows where they belong.
 * markedTable fills a table with texts that name their column and starting row, an operation runs
 * on it with the anchors and rules, and the result is read back by where its rows came from. The
 * sequence table runs through a list of cases; the test table has its own rules, under which
 * blocks marked upwards count and a copy leaves column 9 alone.
 */
#include "blockedit.h"
#include "roworigins.h"
#include "seqfile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A table whose cells tell where they came from: column 0 holds "n<row>",
// every other column "<col>:<row>".
CellTable markedTable(std::int32_t cols, std::int32_t rows) {
    CellTable table(cols, rows);
    for (std::int32_t row = 1; row < rows; ++row) {
        table.setCells(0, row, QStringLiteral("n%1").arg(row));
        for (std::int32_t col = 1; col < cols; ++col)
            table.setCells(col, row, QStringLiteral("%1:%2").arg(col).arg(row));
    }
    return table;
}

using BlockOperation = std::function<void(RowTable&, const BlockAnchors&, const BlockEditRules&)>;

struct BlockCase {
    const char* name;
    BlockOperation operation;
    std::int32_t fromRow, toRow, destRow;
    // Read from row 1 down: 3-5 stands for three rows that started as rows 3 to 5, d for a row
    // holding the default step.
    const char* expected; // origins of rows 1 to 50
    bool renumbered;
};

TEST(BlockEdit, SequenceTableOperations) {
    // Moving 3-5 to 10 puts the block above the old row 10, so it ends in rows 7 to 9. Moving 5-7
    // to 5 shifts it up to rows 4 to 6 and old row 4 to 7. Copying 2-4 to 3 goes top down: row 2
    // overwrites row 3 before row 3 is read, so rows 3 to 5 all repeat row 2.
    const BlockCase cases[] = {
        {"delete one row", deleteBlock, 5, 5, 9, "1-4 6-50 d", true},
        {"delete three rows", deleteBlock, 3, 5, 10, "1-2 6-50 d d d", true},
        {"copy down", copyBlock, 3, 5, 10, "1-9 3-5 13-50", false},
        {"move down lands above destination", moveBlock, 3, 5, 10, "1-2 6-9 3-5 10-50", true},
        {"move up", moveBlock, 10, 12, 4, "1-3 10-12 4-9 13-50", true},
        {"move onto itself goes up one", moveBlock, 5, 7, 5, "1-3 5-7 4 8-50", true},
        {"reversed drag deletes nothing", deleteBlock, 8, 6, 10, "1-50", true},
        {"reversed drag copies nothing", copyBlock, 8, 6, 10, "1-50", false},
        {"reversed drag moves nothing", moveBlock, 8, 6, 10, "1-50", true},
        {"copy onto its own rows repeats the first", copyBlock, 2, 4, 3, "1-2 2 2 2 6-50", false},
        {"copy past the end stops at the last row", copyBlock, 48, 50, 49, "1-48 48 48", false},
        {"move past the end stops at the last row", moveBlock, 48, 50, 51, "1-47 48-50", true},
        {"delete to the end", deleteBlock, 49, 50, 1, "1-48 d d", true},
    };
    for (const BlockCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CellTable table = markedTable(SEQ_COL_COUNT, SEQ_ROW_COUNT);
        BlockAnchors anchors;
        anchors.FROM_ROW = testCase.fromRow;
        anchors.TO_ROW = testCase.toRow;
        anchors.C1_FROM_ROW = testCase.destRow;
        testCase.operation(table, anchors, sequenceBlockRules());

        EXPECT_EQ(table.gridRowCount(), SEQ_ROW_COUNT);
        EXPECT_EQ(origins(table), expand(testCase.expected));
        for (std::int32_t row = 1; row < SEQ_ROW_COUNT; ++row) {
            // Whole rows travel together; copies take columns 1 to 5.
            const QString origin = table.cells(1, row).section(':', 1);
            if (origin.isEmpty())
                EXPECT_EQ(table.gridRow(row).mid(1), sequenceDefaultStep()) << row;
            else
                for (std::int32_t col = 2; col < SEQ_COL_COUNT; ++col)
                    EXPECT_EQ(table.cells(col, row), QStringLiteral("%1:%2").arg(col).arg(origin));
            EXPECT_EQ(table.cells(0, row),
                      testCase.renumbered ? rowNumberText(row) : QStringLiteral("n%1").arg(row));
        }
    }
}

TEST(BlockEdit, TestTableCountsBlocksMarkedUpwardsAndKeepsTheShowColumn) {
    const BlockEditRules testRules = {
        {"00.00.00.000", "END", "0", "0", "0", "", "", ""}, 8, true, false, true};
    BlockAnchors anchors;
    anchors.FROM_ROW = 8;
    anchors.TO_ROW = 6; // marked upwards: rows 8 to 10 all the same
    anchors.C1_FROM_ROW = 199;

    CellTable copied = markedTable(10, 201);
    copyBlock(copied, anchors, testRules);
    EXPECT_EQ(copied.gridRow(199).mid(1, 8), markedTable(10, 201).gridRow(8).mid(1, 8));
    // The block of three starts at row 199 and the table ends at 200, so the last row ends up with
    // row 10, the block's last, and no copy of row 9 is left.
    EXPECT_EQ(copied.gridRow(200).mid(1, 8), markedTable(10, 201).gridRow(10).mid(1, 8));
    EXPECT_EQ(copied.cells(9, 200), "9:200");

    CellTable deleted = markedTable(10, 201);
    deleteBlock(deleted, anchors, testRules);
    EXPECT_EQ(deleted.cells(1, 8), "1:11");
    // The refilled row gets the eight default cells and an empty column 9, whereas a copy does not
    // touch that column.
    EXPECT_EQ(deleted.gridRow(200),
              QStringList({"200", "00.00.00.000", "END", "0", "0", "0", "", "", "", ""}));
    EXPECT_EQ(deleted.cells(0, 9), " 9");
}

TEST(BlockEdit, RowNumbersAreRightAlignedInTwoCharacters) {
    EXPECT_EQ(rowNumberText(1), " 1");
    EXPECT_EQ(rowNumberText(9), " 9");
    EXPECT_EQ(rowNumberText(10), "10");
    // Two is the least width, not a limit: 200 keeps its three digits.
    EXPECT_EQ(rowNumberText(200), "200");
}

} // namespace
