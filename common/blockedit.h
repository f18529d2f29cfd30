// Block edits of table rows: the operator marks rows with the mouse and
// deletes, copies or moves them from the grid's popup menu. The sequence
// table and the test table share this code; BlockEditRules holds the points
// where they differ.
#pragma once

#include "rowtable.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Where the last block and the destination were marked. Each window keeps
// its own set for the whole program run.
struct BlockAnchors {
    std::int32_t FROM_COL = 0; // block start (left press)
    std::int32_t FROM_ROW = 0;
    std::int32_t TO_COL = 0; // block end (release)
    std::int32_t TO_ROW = 0;
    std::int32_t C1_FROM_COL = 0; // destination (right press)
    std::int32_t C1_FROM_ROW = 0;
    // False between a right press and the next release, so the click that
    // opens the menu does not change the block.
    bool DO_SELECT = false;
};

struct BlockEditRules {
    // Columns 1, 2, ... of the row "Delete" appends at the bottom.
    QStringList appendedRow;
    // "Copy" copies columns 1 to lastCopiedCol.
    std::int32_t lastCopiedCol = 0;
    // Block length |TO_ROW - FROM_ROW| + 1 (counted from FROM_ROW down)
    // instead of TO_ROW - FROM_ROW + 1, which is empty for a block marked
    // upwards.
    bool absoluteLength = false;
    // A press turns editing on, resets the selection and renumbers.
    bool resetOnPress = false;
    // The wheel moves to column 1 only when the block started in column 0.
    bool wheelNeedsNrColumn = false;
};

// The "Nr." text of a row: right-aligned in two characters, wider numbers
// at full width.
QString rowNumberText(std::int32_t row);
// Writes every step row's number into column 0.
void renumber(RowTable& table);

std::int32_t blockLength(const BlockAnchors& anchors, const BlockEditRules& rules);
// Removes the block's rows; for each one a default row is appended, so the
// table keeps its size. Renumbers.
void deleteBlock(RowTable& table, const BlockAnchors& anchors, const BlockEditRules& rules);
// Overwrites the rows from the destination down with the block's cells
// (column 0 excepted), one row at a time, reading each source row just
// before its destination is written. Destinations past the last row land
// on the last row.
void copyBlock(RowTable& table, const BlockAnchors& anchors, const BlockEditRules& rules);
// Moves the block's rows to just above the destination when moving down,
// or to the destination when moving up. Renumbers.
void moveBlock(RowTable& table, const BlockAnchors& anchors, const BlockEditRules& rules);
