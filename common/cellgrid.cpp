/*
 * Maps table rows onto a QTableWidget: row 0 is kept in the horizontal header items and table row
 * n in widget row n - 1. Cells are created on first write through the virtual newItem, so an
 * unwritten cell has no item and reads as empty text. Positions outside the table are ignored on
 * writing and read as an empty string.
 */
#include "cellgrid.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

CellGrid::CellGrid(std::int32_t cols, std::int32_t rows, QWidget* parent)
    : QTableWidget(std::max(rows - 1, 0), std::max(cols, 0), parent) {
    verticalHeader()->hide();
    // setCells writes titles straight into these header items, so each column needs one from the
    // start.
    for (std::int32_t col = 0; col < columnCount(); ++col)
        setHorizontalHeaderItem(col, new QTableWidgetItem());
}

void CellGrid::widenColumnFor(std::int32_t col, const QString& sample) {
    // Room for the cell's and the header section's margins on both sides.
    constexpr int padding = 16;
    // Cells and titles can have different fonts, so each text is measured in its own before the
    // wider one counts.
    const int needed =
        std::max(fontMetrics().horizontalAdvance(sample),
                 horizontalHeader()->fontMetrics().horizontalAdvance(cells(col, 0))) +
        padding;
    if (columnWidth(col) < needed)
        setColumnWidth(col, needed);
}

void CellGrid::widenColumnsForTitles() {
    for (std::int32_t col = 0; col < columnCount(); ++col)
        widenColumnFor(col);
}

int CellGrid::widthForAllColumns() const {
    // Room for the vertical scroll bar is reserved whether or not it is showing, so its appearance
    // does not cover a column.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    if (!verticalHeader()->isHidden())
        width += verticalHeader()->sizeHint().width();
    for (std::int32_t col = 0; col < columnCount(); ++col)
        width += columnWidth(col);
    return width;
}

QTableWidgetItem* CellGrid::newItem(std::int32_t) const {
    return new QTableWidgetItem();
}

QString CellGrid::cells(std::int32_t col, std::int32_t row) const {
    if (col < 0 || col >= columnCount() || row < 0 || row >= gridRowCount())
        return QString();
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
    return cell ? cell->text() : QString();
}

void CellGrid::setCells(std::int32_t col, std::int32_t row, const QString& value) {
    if (col < 0 || col >= columnCount() || row < 0 || row >= gridRowCount())
        return;
    if (row == 0) {
        horizontalHeaderItem(col)->setText(value);
        return;
    }
    QTableWidgetItem* cell = item(row - 1, col);
    if (!cell) {
        cell = newItem(col);
        // The widget takes ownership of the item here.
        setItem(row - 1, col, cell);
    }
    cell->setText(value);
}

void CellGrid::deleteRow(std::int32_t row) {
    if (row >= 1 && row < gridRowCount())
        removeRow(row - 1);
}

// toIndex is the row's position after the move: from 2 to 5, rows 3 to 5 become 2 to 4 and the
// moved row is 5.
void CellGrid::moveRow(std::int32_t fromIndex, std::int32_t toIndex) {
    if (fromIndex < 1 || fromIndex >= gridRowCount() || toIndex < 1 || toIndex >= gridRowCount() ||
        fromIndex == toIndex)
        return;
    std::vector<std::unique_ptr<QTableWidgetItem>> items;
    // takeItem hands the cells over to this vector; removeRow would delete any still in the
    // widget.
    for (std::int32_t col = 0; col < columnCount(); ++col)
        items.emplace_back(takeItem(fromIndex - 1, col));
    removeRow(fromIndex - 1);
    insertRow(toIndex - 1);
    for (std::int32_t col = 0; col < columnCount(); ++col) {
        auto& moved = items[static_cast<std::size_t>(col)];
        setItem(toIndex - 1, col, moved ? moved.release() : newItem(col));
    }
}

void CellGrid::setGridRowCount(std::int32_t value) {
    setRowCount(std::max(value - 1, 0));
}
