/*
 * Deletes, copies and moves runs of rows through the TRowTable interface, guided by the anchors
 * for start, end and destination and by the rules. Each edit works row by row and leaves the row
 * count unchanged. Column 0 holds row numbers, so edits that shift rows finish with Renumber.
 */
#include "blockedit.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::int32_t LastRow(const TRowTable& Table) {
    return Table.RowCount() - 1;
}

// The inner max keeps the upper bound at 1 or more, because std::clamp needs low <= high even when
// only the title row exists.
std::int32_t ClampRow(std::int32_t Row, const TRowTable& Table) {
    return std::clamp(Row, 1, std::max(1, LastRow(Table)));
}

} // namespace

// Pads to two characters: 7 becomes " 7", 12 stays "12".
QString RowNumberText(std::int32_t Row) {
    return QStringLiteral("%1").arg(Row, 2, 10, QLatin1Char(' '));
}

void Renumber(TRowTable& Table) {
    for (std::int32_t Row = 1; Row <= LastRow(Table); ++Row)
        Table.SetCells(0, Row, RowNumberText(Row));
}

// Both ends count: rows 3 to 5 give 3. For 5 to 3 the absolute form also gives 3, the signed form
// -1, so the loops do not run.
std::int32_t BlockLength(const TBlockAnchors& Anchors, const TBlockEditRules& Rules) {
    const std::int32_t Span = Anchors.TO_ROW - Anchors.FROM_ROW;
    return (Rules.AbsoluteLength ? std::abs(Span) : Span) + 1;
}

void DeleteBlock(TRowTable& Table, const TBlockAnchors& Anchors, const TBlockEditRules& Rules) {
    // DeleteRow ignores a bad row but SetRowCount would still grow the table, so a start outside
    // the steps must skip the loop.
    const bool Inside = Anchors.FROM_ROW >= 1 && Anchors.FROM_ROW <= LastRow(Table);
    for (std::int32_t Step = 0; Inside && Step < BlockLength(Anchors, Rules); ++Step) {
        // The same index each time, since the rows below move up. A default row is added at the
        // bottom to keep the count.
        Table.DeleteRow(Anchors.FROM_ROW);
        Table.SetRowCount(Table.RowCount() + 1);
        for (std::int32_t Col = 1; Col <= Rules.AppendedRow.size(); ++Col)
            Table.SetCells(Col, LastRow(Table), Rules.AppendedRow[Col - 1]);
    }
    Renumber(Table);
}

void CopyBlock(TRowTable& Table, const TBlockAnchors& Anchors, const TBlockEditRules& Rules) {
    std::int32_t Source = Anchors.FROM_ROW;
    std::int32_t Dest = Anchors.C1_FROM_ROW;
    for (std::int32_t Step = 0; Step < BlockLength(Anchors, Rules); ++Step) {
        Source = ClampRow(Source, Table);
        Dest = ClampRow(Dest, Table);
        for (std::int32_t Col = 1; Col <= Rules.LastCopiedCol; ++Col)
            Table.SetCells(Col, Dest, Table.Cells(Col, Source));
        ++Source;
        ++Dest;
    }
}

// Moving rows 2 and 3 to 6 gives Dest 5: MoveRow(2, 5) runs twice and the block ends in rows 4 and
// 5, in order.
void MoveBlock(TRowTable& Table, const TBlockAnchors& Anchors, const TBlockEditRules& Rules) {
    std::int32_t Source = Anchors.FROM_ROW;
    // Moving down, the block lands just above the destination row.
    std::int32_t Dest =
        Anchors.FROM_ROW > Anchors.C1_FROM_ROW ? Anchors.C1_FROM_ROW : Anchors.C1_FROM_ROW - 1;
    for (std::int32_t Step = 0; Step < BlockLength(Anchors, Rules); ++Step) {
        Source = ClampRow(Source, Table);
        Dest = ClampRow(Dest, Table);
        Table.MoveRow(Source, Dest);
        // Moving down, the next block row has moved up into Source.
        if (Source > Dest) {
            ++Source;
            ++Dest;
        }
    }
    Renumber(Table);
}
