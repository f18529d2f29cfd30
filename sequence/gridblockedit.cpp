/*
 * Turns mouse events on a grid into the shared anchors, then hands those anchors to the block
 * edits. A left press, drag and release set the block, a right press sets the destination, and the
 * click methods act on what was stored last. DO_SELECT links press and release, so the events must
 * arrive in that order.
 */
#include "gridblockedit.h"

#include "tstringgridx.h"

#include <QMouseEvent>

#include <algorithm>
#include <utility>

bool OnlyButton(const QMouseEvent& Event, Qt::MouseButton Button) {
    constexpr Qt::KeyboardModifiers Keys =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // buttons() is the set still held, so a second button pressed at the same time makes this
    // false.
    return Event.buttons() == Button && (Event.modifiers() & Keys) == Qt::NoModifier;
}

// Grid and anchors are held by reference and must outlive this object; the rules are its own.
TGridBlockEdit::TGridBlockEdit(TStringGridX& Grid, TBlockAnchors& Anchors, TBlockEditRules Rules)
    : FGrid(Grid), FAnchors(Anchors), FRules(std::move(Rules)) {}

void TGridBlockEdit::ResetSelection() {
    FGrid.SetEditing(true);
    FGrid.SetSelection(1, 1, 1, 1);
}

void TGridBlockEdit::MouseDown(const QMouseEvent& Event) {
    std::int32_t Col = 0;
    std::int32_t Row = 0;
    FGrid.MouseToCell(Event.position().toPoint(), Col, Row);
    if (OnlyButton(Event, Qt::LeftButton) && FAnchors.DO_SELECT) {
        FAnchors.FROM_COL = Col;
        FAnchors.FROM_ROW = Row;
    }
    // A press on the title row yields 0, but a block can start no higher than the first step.
    if (FAnchors.FROM_ROW < 1)
        FAnchors.FROM_ROW = 1;
    if (OnlyButton(Event, Qt::RightButton)) {
        // Keeps the release of this right click from overwriting the block end in MouseUp.
        FAnchors.DO_SELECT = false;
        FAnchors.C1_FROM_COL = Col;
        FAnchors.C1_FROM_ROW = Row;
    }
    if (FRules.ResetOnPress) {
        ResetSelection();
        Renumber(FGrid);
    }
}

void TGridBlockEdit::MouseMove(const QMouseEvent& Event) {
    // Only a drag that began in the number column selects whole rows.
    if (!OnlyButton(Event, Qt::LeftButton) || FAnchors.FROM_COL != 0)
        return;
    const std::int32_t LastRow = FGrid.RowCount() - 1;
    std::int32_t Col = 0;
    std::int32_t Row = 0;
    FGrid.MouseToCell(Event.position().toPoint(), Col, Row);
    Row = std::clamp(Row, 1, std::max(LastRow, 1));
    // Dragging past the tenth visible row pulls the next one into view.
    if (Row > FGrid.TopRow() + 9)
        FGrid.SetTopRow(FGrid.TopRow() + 1);
    // The opposite direction: one row back for each move event above the top row.
    if (FGrid.TopRow() > Row)
        FGrid.SetTopRow(FGrid.TopRow() - 1);
    FGrid.SetSelection(1, FAnchors.FROM_ROW, FGrid.ColCount() - 1, Row);
    FGrid.SetRow(Row);
}

void TGridBlockEdit::MouseUp(const QMouseEvent& Event) {
    if (FAnchors.DO_SELECT)
        FGrid.MouseToCell(Event.position().toPoint(), FAnchors.TO_COL, FAnchors.TO_ROW);
    // Ready for the next left press, whichever button was released.
    FAnchors.DO_SELECT = true;
    FAnchors.TO_ROW = std::clamp(FAnchors.TO_ROW, 1, std::max(FGrid.RowCount() - 1, 1));
}

void TGridBlockEdit::MouseWheel() {
    if (!FRules.WheelNeedsNrColumn || FAnchors.FROM_COL == 0)
        FGrid.SetCol(1);
}

void TGridBlockEdit::DeleteClick() {
    DeleteBlock(FGrid, FAnchors, FRules);
    // The rows have moved up, so after deleting 3 to 4 this selects the former row 5.
    FGrid.SetRow(FAnchors.FROM_ROW);
}

void TGridBlockEdit::CopyClick() {
    CopyBlock(FGrid, FAnchors, FRules);
    ResetSelection();
}

void TGridBlockEdit::MoveClick() {
    MoveBlock(FGrid, FAnchors, FRules);
    ResetSelection();
}
