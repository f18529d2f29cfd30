// The mouse and menu side of the block edits, shared by the sequence and
// test windows: a left press marks the block start, a left drag from the
// number column highlights rows and scrolls, the release marks the block
// end, a right press marks the destination; "Delete", "Copy" and "Move" act
// on the last block marked with the left button.
#pragma once

#include "blockedit.h"

class QMouseEvent;
class TStringGridX;

// True when exactly this button is down and no modifier key is held.
bool OnlyButton(const QMouseEvent& Event, Qt::MouseButton Button);

class TGridBlockEdit {
public:
    TGridBlockEdit(TStringGridX& Grid, TBlockAnchors& Anchors, TBlockEditRules Rules);

    void MouseDown(const QMouseEvent& Event);
    void MouseMove(const QMouseEvent& Event);
    void MouseUp(const QMouseEvent& Event);
    void MouseWheel();
    void DeleteClick();
    void CopyClick();
    void MoveClick();

private:
    // Editing on and the selection back to the first cell.
    void ResetSelection();

    TStringGridX& FGrid;
    TBlockAnchors& FAnchors;
    TBlockEditRules FRules;
};
