// The mouse and menu side of the block edits, shared by the sequence and
// test windows: a left press marks the block start, a left drag from the
// number column highlights rows and scrolls, the release marks the block
// end, a right press marks the destination; "Delete", "Copy" and "Move" act
// on the last block marked with the left button.
#pragma once

#include "blockedit.h"

class QMouseEvent;
class StringGrid;

// True when exactly this button is down and no modifier key is held.
bool onlyButton(const QMouseEvent& event, Qt::MouseButton button);

class GridBlockEdit {
public:
    GridBlockEdit(StringGrid& grid, BlockAnchors& anchors, BlockEditRules rules);

    void mouseDown(const QMouseEvent& event);
    void mouseMove(const QMouseEvent& event);
    void mouseUp(const QMouseEvent& event);
    void mouseWheel();
    void deleteClick();
    void copyClick();
    void moveClick();

private:
    // Editing on and the selection back to the first cell.
    void resetSelection();

    StringGrid& grid_;
    BlockAnchors& anchors_;
    BlockEditRules rules_;
};
