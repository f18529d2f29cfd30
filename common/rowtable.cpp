/*
 * Keeps a table in memory as one QStringList per row, the title row being entry 0, so table rows
 * index the vector directly. Each row holds cols_ strings, which lets a column be checked against
 * cols_ alone.
 */
#include "rowtable.h"

#include <algorithm>

CellTable::CellTable(std::int32_t cols, std::int32_t rows)
    : cols_(std::max(cols, 0)),
      rows_(static_cast<std::size_t>(std::max(rows, 0)), QStringList(std::max(cols, 0))) {}

QString CellTable::cells(std::int32_t col, std::int32_t row) const {
    if (col < 0 || col >= cols_ || row < 0 || row >= gridRowCount())
        return QString();
    return rows_[static_cast<std::size_t>(row)][col];
}

void CellTable::setCells(std::int32_t col, std::int32_t row, const QString& value) {
    if (col < 0 || col >= cols_ || row < 0 || row >= gridRowCount())
        return;
    rows_[static_cast<std::size_t>(row)][col] = value;
}

// Row 0 is refused, so the titles cannot be deleted.
void CellTable::deleteRow(std::int32_t row) {
    if (row < 1 || row >= gridRowCount())
        return;
    rows_.erase(rows_.begin() + row);
}

void CellTable::moveRow(std::int32_t fromIndex, std::int32_t toIndex) {
    if (fromIndex < 1 || fromIndex >= gridRowCount() || toIndex < 1 || toIndex >= gridRowCount())
        return;
    QStringList moved = std::move(rows_[static_cast<std::size_t>(fromIndex)]);
    rows_.erase(rows_.begin() + fromIndex);
    // toIndex counts after the removal: moving row 1 to 3 shifts rows 2 and 3 up, and the last
    // index inserts at the end.
    rows_.insert(rows_.begin() + toIndex, std::move(moved));
}

void CellTable::setGridRowCount(std::int32_t value) {
    // Negative counts become 0 before the cast, which would turn them into huge sizes. Added rows
    // get cols_ empty strings; a count of 0 drops the title row too.
    rows_.resize(static_cast<std::size_t>(std::max(value, 0)), QStringList(cols_));
}

QStringList CellTable::gridRow(std::int32_t row) const {
    if (row < 0 || row >= gridRowCount())
        return QStringList();
    return rows_[static_cast<std::size_t>(row)];
}
