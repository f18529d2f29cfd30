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

#include "rowtable.h"

#include <QMap>
#include <QStringList>
#include <QTableWidget>

#include <cstdint>
#include <functional>

class QMenu;

class TStringGridX : public QTableWidget, public TRowTable {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    TStringGridX(std::int32_t Cols, std::int32_t Rows, QWidget* Parent = nullptr);

    std::int32_t ColCount() const override { return columnCount(); }
    std::int32_t RowCount() const override { return rowCount() + 1; }
    QString Cells(std::int32_t ACol, std::int32_t ARow) const override;
    void SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) override;
    void DeleteRow(std::int32_t ARow) override;
    void MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) override;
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

private:
    friend class TGridItemDelegate;
    QTableWidgetItem* NewItem(std::int32_t ACol) const;
    void AddNumberItems(std::int32_t FirstWidgetRow);
    // The typed text after OnKeyPress, or a null string when unchanged.
    QString TranslatedKeyText(const QKeyEvent& Event);

    QMap<std::int32_t, QStringList> FPickLists;
    std::int32_t FPressCol = -1;
};
