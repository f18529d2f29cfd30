#include "blockedit.h"
#include "roworigins.h"
#include "seqfile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A table whose cells tell where they came from: column 0 holds "n<row>",
// every other column "<col>:<row>".
TCellTable MarkedTable(std::int32_t Cols, std::int32_t Rows) {
    TCellTable Table(Cols, Rows);
    for (std::int32_t Row = 1; Row < Rows; ++Row) {
        Table.SetCells(0, Row, QStringLiteral("n%1").arg(Row));
        for (std::int32_t Col = 1; Col < Cols; ++Col)
            Table.SetCells(Col, Row, QStringLiteral("%1:%2").arg(Col).arg(Row));
    }
    return Table;
}

using TBlockOperation =
    std::function<void(TRowTable&, const TBlockAnchors&, const TBlockEditRules&)>;

struct TBlockCase {
    const char* Name;
    TBlockOperation Operation;
    std::int32_t FromRow, ToRow, DestRow;
    const char* Expected; // origins of rows 1 to 50
    bool Renumbered;
};

TEST(BlockEdit, SequenceTableOperations) {
    const TBlockCase Cases[] = {
        {"delete one row", DeleteBlock, 5, 5, 9, "1-4 6-50 d", true},
        {"delete three rows", DeleteBlock, 3, 5, 10, "1-2 6-50 d d d", true},
        {"copy down", CopyBlock, 3, 5, 10, "1-9 3-5 13-50", false},
        {"move down lands above destination", MoveBlock, 3, 5, 10, "1-2 6-9 3-5 10-50", true},
        {"move up", MoveBlock, 10, 12, 4, "1-3 10-12 4-9 13-50", true},
        {"move onto itself goes up one", MoveBlock, 5, 7, 5, "1-3 5-7 4 8-50", true},
        {"reversed drag deletes nothing", DeleteBlock, 8, 6, 10, "1-50", true},
        {"reversed drag copies nothing", CopyBlock, 8, 6, 10, "1-50", false},
        {"reversed drag moves nothing", MoveBlock, 8, 6, 10, "1-50", true},
        {"copy onto its own rows repeats the first", CopyBlock, 2, 4, 3, "1-2 2 2 2 6-50", false},
        {"copy past the end stops at the last row", CopyBlock, 48, 50, 49, "1-48 48 48", false},
        {"move past the end stops at the last row", MoveBlock, 48, 50, 51, "1-47 48-50", true},
        {"delete to the end", DeleteBlock, 49, 50, 1, "1-48 d d", true},
    };
    for (const TBlockCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TCellTable Table = MarkedTable(SEQ_COL_COUNT, SEQ_ROW_COUNT);
        TBlockAnchors Anchors;
        Anchors.FROM_ROW = Case.FromRow;
        Anchors.TO_ROW = Case.ToRow;
        Anchors.C1_FROM_ROW = Case.DestRow;
        Case.Operation(Table, Anchors, SequenceBlockRules());

        EXPECT_EQ(Table.RowCount(), SEQ_ROW_COUNT);
        EXPECT_EQ(Origins(Table), Expand(Case.Expected));
        for (std::int32_t Row = 1; Row < SEQ_ROW_COUNT; ++Row) {
            // Whole rows travel together; copies take columns 1 to 5.
            const QString Origin = Table.Cells(1, Row).section(':', 1);
            if (Origin.isEmpty())
                EXPECT_EQ(Table.Row(Row).mid(1), SequenceDefaultStep()) << Row;
            else
                for (std::int32_t Col = 2; Col < SEQ_COL_COUNT; ++Col)
                    EXPECT_EQ(Table.Cells(Col, Row), QStringLiteral("%1:%2").arg(Col).arg(Origin));
            EXPECT_EQ(Table.Cells(0, Row),
                      Case.Renumbered ? RowNumberText(Row) : QStringLiteral("n%1").arg(Row));
        }
    }
}

TEST(BlockEdit, TestTableCountsBlocksMarkedUpwardsAndKeepsTheShowColumn) {
    const TBlockEditRules TestRules = {
        {"00.00.00.000", "END", "0", "0", "0", "", "", ""}, 8, true, false, true};
    TBlockAnchors Anchors;
    Anchors.FROM_ROW = 8;
    Anchors.TO_ROW = 6; // marked upwards: rows 8 to 10 all the same
    Anchors.C1_FROM_ROW = 199;

    TCellTable Copied = MarkedTable(10, 201);
    CopyBlock(Copied, Anchors, TestRules);
    EXPECT_EQ(Copied.Row(199).mid(1, 8), MarkedTable(10, 201).Row(8).mid(1, 8));
    EXPECT_EQ(Copied.Row(200).mid(1, 8), MarkedTable(10, 201).Row(10).mid(1, 8));
    EXPECT_EQ(Copied.Cells(9, 200), "9:200");

    TCellTable Deleted = MarkedTable(10, 201);
    DeleteBlock(Deleted, Anchors, TestRules);
    EXPECT_EQ(Deleted.Cells(1, 8), "1:11");
    EXPECT_EQ(Deleted.Row(200),
              QStringList({"200", "00.00.00.000", "END", "0", "0", "0", "", "", "", ""}));
    EXPECT_EQ(Deleted.Cells(0, 9), " 9");
}

TEST(BlockEdit, RowNumbersAreRightAlignedInTwoCharacters) {
    EXPECT_EQ(RowNumberText(1), " 1");
    EXPECT_EQ(RowNumberText(9), " 9");
    EXPECT_EQ(RowNumberText(10), "10");
    EXPECT_EQ(RowNumberText(200), "200");
}

} // namespace
