// CellGrid: a table widget addressed as the windows speak of their tables:
// cells(ACol, ARow) with row 0 the titles (shown in the header) and the
// widget's own rows the table rows shifted by one. The step tables and the
// test window's result table build on it.
#pragma once

#include "rowtable.h"

#include <QTableWidget>

#include <cstdint>

class CellGrid : public QTableWidget, public RowTable {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    CellGrid(std::int32_t cols, std::int32_t rows, QWidget* parent = nullptr);

    std::int32_t colCount() const override { return columnCount(); }
    std::int32_t gridRowCount() const override { return rowCount() + 1; }
    QString cells(std::int32_t col, std::int32_t row) const override;
    void setCells(std::int32_t col, std::int32_t row, const QString& value) override;
    void deleteRow(std::int32_t row) override;
    void moveRow(std::int32_t fromIndex, std::int32_t toIndex) override;
    // At least the title row stays.
    void setGridRowCount(std::int32_t value) override;

    // Widens a column, never narrows it, so that Sample and the column's
    // title show whole.
    void widenColumnFor(std::int32_t col, const QString& sample = QString());
    // Every column wide enough for its title.
    void widenColumnsForTitles();
    // The width that shows every column without a horizontal scroll bar.
    int widthForAllColumns() const;

protected:
    // A new cell of the column; a grid with special columns shapes it here.
    virtual QTableWidgetItem* newItem(std::int32_t col) const;
};
