// TStringGridX: the string grid of the sequence and test tables.
//
// Cells are addressed as the windows speak of them: Cells(ACol, ARow) with
// row 0 the titles (shown in the header, so they stay in view while the
// steps scroll) and column 0 the step numbers (fixed, not editable, not
// selectable). The widget's own rows are the step rows shifted by one.
//
// The window's handlers hang on the On... hooks; each runs through the
// error guard before the grid does its own handling of the event. A right
// press is reported at once; the popup menu opens after the release (whose
// hook has run by then), as on the desktop the tables came from.
#pragma once

#include "cellgrid.h"

#include <QMap>
#include <QStringList>

#include <cstdint>
#include <functional>

class QMenu;

class TStringGridX : public TCellGrid {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    TStringGridX(std::int32_t Cols, std::int32_t Rows, QWidget* Parent = nullptr);

    // New rows get their step-number cell.
    void SetRowCount(std::int32_t Value) override;

    // The cell under a point of the viewport; -1 for both outside the cells.
    void MouseToCell(QPoint Pos, std::int32_t& ACol, std::int32_t& ARow) const;
    // First step row in view.
    std::int32_t TopRow() const;
    void SetTopRow(std::int32_t Value);
    // The current cell (0 for the row when there is none). Changing the row
    // brings it into view; changing the column does not scroll.
    std::int32_t Col() const;
    std::int32_t Row() const;
    void SetCol(std::int32_t Value);
    void SetRow(std::int32_t Value);
    // Selects the rectangle of step cells; the current cell stays.
    void SetSelection(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom);
    // In-place editing; the editor opens as soon as a cell becomes current.
    bool Editing() const;
    void SetEditing(bool Value);
    // Cells of this column are edited with a drop-down of these entries only.
    void SetPickList(std::int32_t ACol, const QStringList& Entries);
    QStringList PickList(std::int32_t ACol) const { return FPickLists.value(ACol); }

    QMenu* PopupMenu = nullptr;

    std::function<void(const QMouseEvent& Event)> OnMouseDown;
    std::function<void(const QMouseEvent& Event)> OnMouseMove;
    std::function<void(const QMouseEvent& Event)> OnMouseUp;
    std::function<void()> OnMouseWheelDown;
    std::function<void()> OnMouseWheelUp;
    // A typed character, before the grid or the cell editor sees it.
    std::function<void(QChar& Key)> OnKeyPress;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Column 0 holds the step numbers: fixed, not editable, not selectable.
    QTableWidgetItem* NewItem(std::int32_t ACol) const override;

private:
    friend class TGridItemDelegate;
    void AddNumberItems(std::int32_t FirstWidgetRow);
    // The typed text after OnKeyPress, or a null string when unchanged.
    QString TranslatedKeyText(const QKeyEvent& Event);

    QMap<std::int32_t, QStringList> FPickLists;
    std::int32_t FPressCol = -1;
};
