/*
 * Maps one row numbering onto a table widget: row 0 is the horizontal header, row n the widget's
 * row n - 1. Reads and writes outside the grid are ignored, and cell items are created only when
 * first written.
 */
#include "cellgrid.h"

#include <QHeaderView>

#include <algorithm>
#include <memory>
#include <vector>

CellGrid::CellGrid(std::int32_t cols, std::int32_t rows, QWidget* parent)
    : QTableWidget(std::max(rows - 1, 0), std::max(cols, 0), parent) {
    verticalHeader()->hide();
    // setCells writes titles without a null check, so every column needs a header item from the
    // start.
    for (std::int32_t col = 0; col < columnCount(); ++col)
        setHorizontalHeaderItem(col, new QTableWidgetItem());
}

QTableWidgetItem* CellGrid::newItem(std::int32_t) const {
    return new QTableWidgetItem();
}

QString CellGrid::cells(std::int32_t col, std::int32_t row) const {
    if (col < 0 || col >= columnCount() || row < 0 || row >= gridRowCount())
        return QString();
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
    // A cell never written has no item and reads as empty.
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
        setItem(row - 1, col, cell);
    }
    cell->setText(value);
}

void CellGrid::deleteRow(std::int32_t row) {
    // Row 0 is refused, which keeps the titles.
    if (row >= 1 && row < gridRowCount())
        removeRow(row - 1);
}

void CellGrid::moveRow(std::int32_t fromIndex, std::int32_t toIndex) {
    if (fromIndex < 1 || fromIndex >= gridRowCount() || toIndex < 1 || toIndex >= gridRowCount() ||
        fromIndex == toIndex)
        return;
    // removeRow deletes the items still in the row, so they are taken out first and owned here
    // until setItem takes them over.
    std::vector<std::unique_ptr<QTableWidgetItem>> items;
    for (std::int32_t col = 0; col < columnCount(); ++col)
        items.emplace_back(takeItem(fromIndex - 1, col));
    removeRow(fromIndex - 1);
    // toIndex counts in the table without the moved row, so it is also the row's final position.
    insertRow(toIndex - 1);
    for (std::int32_t col = 0; col < columnCount(); ++col) {
        auto& moved = items[static_cast<std::size_t>(col)];
        setItem(toIndex - 1, col, moved ? moved.release() : newItem(col));
    }
}

void CellGrid::setGridRowCount(std::int32_t value) {
    // A value of 1 or less leaves the titles alone.
    setRowCount(std::max(value - 1, 0));
}
