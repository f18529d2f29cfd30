/*
 * Turns mouse events into the block anchors and a visible selection, then hands the anchors to the
 * block edit functions when a menu item is clicked. Press, move and release share the anchors: the
 * press sets the start or the destination, the move reads the start, the release sets the end.
 * DO_SELECT carries the state from a right press to its release.
 */
#include "gridblockedit.h"

#include "stringgrid.h"

#include <QMouseEvent>

#include <algorithm>
#include <utility>

// buttons() holds all buttons down, so a second one held makes this false. The keypad modifier is
// left out of the mask and does not count.
bool onlyButton(const QMouseEvent& event, Qt::MouseButton button) {
    constexpr Qt::KeyboardModifiers keys =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return event.buttons() == button && (event.modifiers() & keys) == Qt::NoModifier;
}

// The grid and the anchors are held by reference and must outlive this object; the rules are its
// own copy.
GridBlockEdit::GridBlockEdit(StringGrid& grid, BlockAnchors& anchors, BlockEditRules rules)
    : grid_(grid), anchors_(anchors), rules_(std::move(rules)) {}

void GridBlockEdit::resetSelection() {
    grid_.setEditing(true);
    grid_.setGridSelection(1, 1, 1, 1);
}

void GridBlockEdit::mouseDown(const QMouseEvent& event) {
    std::int32_t col = 0;
    std::int32_t row = 0;
    grid_.mouseToCell(event.position().toPoint(), col, row);
    if (onlyButton(event, Qt::LeftButton) && anchors_.DO_SELECT) {
        anchors_.FROM_COL = col;
        anchors_.FROM_ROW = row;
    }
    // A press on the title row starts the block at row 1.
    if (anchors_.FROM_ROW < 1)
        anchors_.FROM_ROW = 1;
    if (onlyButton(event, Qt::RightButton)) {
        anchors_.DO_SELECT = false;
        anchors_.C1_FROM_COL = col;
        anchors_.C1_FROM_ROW = row;
    }
    if (rules_.resetOnPress) {
        resetSelection();
        renumber(grid_);
    }
}

void GridBlockEdit::mouseMove(const QMouseEvent& event) {
    // FROM_COL is 0 when the block began in the number column; other drags are left alone here.
    if (!onlyButton(event, Qt::LeftButton) || anchors_.FROM_COL != 0)
        return;
    const std::int32_t lastRow = grid_.gridRowCount() - 1;
    std::int32_t row = 0;
    const QPoint pos = event.position().toPoint();
    // Only a pointer beyond the rows in view scrolls, one row per move, and
    // the selection then ends at the row that came into view.
    switch (grid_.verticalSide(pos)) {
    case 1:
        grid_.setTopRow(grid_.topRow() + 1);
        row = grid_.bottomRow();
        break;
    case -1:
        grid_.setTopRow(grid_.topRow() - 1);
        row = grid_.topRow();
        break;
    default:
        // Beside the columns or below the last row the pointer's height counts.
        row = grid_.rowAt(pos.y()) < 0 ? lastRow : grid_.rowAt(pos.y()) + 1;
        break;
    }
    // Scrolling or an empty table could give a row outside the step rows; the selection must end
    // on one of them.
    row = std::clamp(row, 1, std::max(lastRow, 1));
    grid_.setGridSelection(1, anchors_.FROM_ROW, grid_.colCount() - 1, row);
    grid_.setGridRow(row);
}

void GridBlockEdit::mouseUp(const QMouseEvent& event) {
    if (anchors_.DO_SELECT)
        grid_.mouseToCell(event.position().toPoint(), anchors_.TO_COL, anchors_.TO_ROW);
    anchors_.DO_SELECT = true;
    // Applied after a right click too, so TO_ROW is a step row before a menu action uses it; a
    // release on title row 0 gives 1.
    anchors_.TO_ROW = std::clamp(anchors_.TO_ROW, 1, std::max(grid_.gridRowCount() - 1, 1));
}

void GridBlockEdit::mouseWheel() {
    if (!rules_.wheelNeedsNrColumn || anchors_.FROM_COL == 0)
        grid_.setCol(1);
}

void GridBlockEdit::deleteClick() {
    deleteBlock(grid_, anchors_, rules_);
    // The rows below have moved up, so this selects the row that took the block's place.
    grid_.setGridRow(anchors_.FROM_ROW);
}

void GridBlockEdit::copyClick() {
    copyBlock(grid_, anchors_, rules_);
    resetSelection();
}

void GridBlockEdit::moveClick() {
    moveBlock(grid_, anchors_, rules_);
    resetSelection();
}
