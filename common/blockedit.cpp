/*
 * Edits marked blocks through the RowTable interface, one row per step, with blockLength setting
 * the number of steps. Each edit leaves the table's row count as it was. Deleting and moving shift
 * rows and so end with renumber; copying leaves column 0 alone and needs no renumbering.
 */
#include "blockedit.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::int32_t lastRow(const RowTable& table) {
    return table.gridRowCount() - 1;
}

// The inner max keeps the upper bound at 1 or more, as std::clamp requires, even when the table
// has no step rows.
std::int32_t clampRow(std::int32_t row, const RowTable& table) {
    return std::clamp(row, 1, std::max(1, lastRow(table)));
}

} // namespace

QString rowNumberText(std::int32_t row) {
    return QStringLiteral("%1").arg(row, 2, 10, QLatin1Char(' '));
}

void renumber(RowTable& table) {
    for (std::int32_t row = 1; row <= lastRow(table); ++row)
        table.setCells(0, row, rowNumberText(row));
}

// Marked upwards from row 5 to row 3, the span is -2: the length is 3 with absoluteLength and -1
// without, so the callers' loops do not run.
std::int32_t blockLength(const BlockAnchors& anchors, const BlockEditRules& rules) {
    const std::int32_t span = anchors.TO_ROW - anchors.FROM_ROW;
    return (rules.absoluteLength ? std::abs(span) : span) + 1;
}

void deleteBlock(RowTable& table, const BlockAnchors& anchors, const BlockEditRules& rules) {
    const bool inside = anchors.FROM_ROW >= 1 && anchors.FROM_ROW <= lastRow(table);
    for (std::int32_t step = 0; inside && step < blockLength(anchors, rules); ++step) {
        // The following row moves up into FROM_ROW, so each step deletes at the same index.
        table.deleteRow(anchors.FROM_ROW);
        table.setGridRowCount(table.gridRowCount() + 1);
        for (std::int32_t col = 1; col <= rules.appendedRow.size(); ++col)
            table.setCells(col, lastRow(table), rules.appendedRow[col - 1]);
    }
    renumber(table);
}

void copyBlock(RowTable& table, const BlockAnchors& anchors, const BlockEditRules& rules) {
    std::int32_t source = anchors.FROM_ROW;
    std::int32_t dest = anchors.C1_FROM_ROW;
    for (std::int32_t step = 0; step < blockLength(anchors, rules); ++step) {
        source = clampRow(source, table);
        dest = clampRow(dest, table);
        for (std::int32_t col = 1; col <= rules.lastCopiedCol; ++col)
            table.setCells(col, dest, table.cells(col, source));
        ++source;
        ++dest;
    }
}

void moveBlock(RowTable& table, const BlockAnchors& anchors, const BlockEditRules& rules) {
    std::int32_t source = anchors.FROM_ROW;
    // Moving down, the block lands just above the destination row.
    std::int32_t dest =
        anchors.FROM_ROW > anchors.C1_FROM_ROW ? anchors.C1_FROM_ROW : anchors.C1_FROM_ROW - 1;
    for (std::int32_t step = 0; step < blockLength(anchors, rules); ++step) {
        source = clampRow(source, table);
        dest = clampRow(dest, table);
        // Rows 2 and 3 with destination 6 give dest 5: row 2 goes to 5, old row 3 becomes row 2,
        // and the same call again leaves the two at 4 and 5.
        table.moveRow(source, dest);
        // Moving down, the next block row has moved up into Source.
        if (source > dest) {
            ++source;
            ++dest;
        }
    }
    renumber(table);
}
