// StringGrid: the string grid of the sequence and test tables.
//
// Cells are addressed as the windows speak of them: cells(ACol, ARow) with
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

class StringGrid : public CellGrid {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    StringGrid(std::int32_t cols, std::int32_t rows, QWidget* parent = nullptr);

    // New rows get their step-number cell.
    void setGridRowCount(std::int32_t value) override;

    // The cell under a point of the viewport; -1 for both outside the cells.
    void mouseToCell(QPoint pos, std::int32_t& col, std::int32_t& row) const;
    // First step row in view.
    std::int32_t topRow() const;
    // Last step row wholly in view (the first one when none is whole).
    std::int32_t bottomRow() const;
    // Where a viewport point lies against the rows in view: -1 above them,
    // 1 below them, 0 among them.
    int verticalSide(QPoint pos) const;
    void setTopRow(std::int32_t value);
    // The current cell (0 for the row when there is none). Changing the row
    // brings it into view; changing the column does not scroll.
    std::int32_t col() const;
    std::int32_t gridRow() const;
    void setCol(std::int32_t value);
    void setGridRow(std::int32_t value);
    // Selects the rectangle of step cells; the current cell stays.
    void setGridSelection(std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom);
    // In-place editing; the editor opens as soon as a cell becomes current.
    bool editing() const;
    void setEditing(bool value);
    // Cells of this column are edited with a drop-down of these entries only.
    void setPickList(std::int32_t col, const QStringList& entries);
    QStringList pickList(std::int32_t col) const { return pickLists_.value(col); }

    QMenu* popupMenu = nullptr;

    std::function<void(const QMouseEvent& event)> onMouseDown;
    std::function<void(const QMouseEvent& event)> onMouseMove;
    std::function<void(const QMouseEvent& event)> onMouseUp;
    std::function<void()> onMouseWheelDown;
    std::function<void()> onMouseWheelUp;
    // A typed character, before the grid or the cell editor sees it.
    std::function<void(QChar& key)> onKeyPress;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The Menu key and Shift+F10 open the popup menu at the current cell.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Column 0 holds the step numbers: fixed, not editable, not selectable.
    QTableWidgetItem* newItem(std::int32_t col) const override;

private:
    friend class GridItemDelegate;
    void addNumberItems(std::int32_t firstWidgetRow);
    static bool isPopupKey(const QKeyEvent& event);
    void popupAtCurrentCell();
    // The typed text after onKeyPress, or a null string when unchanged.
    QString translatedKeyText(const QKeyEvent& event);

    QMap<std::int32_t, QStringList> pickLists_;
    std::int32_t pressCol_ = -1;
};
