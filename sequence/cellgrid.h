// TCellGrid: a table widget addressed as the windows speak of their tables:
// Cells(ACol, ARow) with row 0 the titles (shown in the header) and the
// widget's own rows the table rows shifted by one. The step tables and the
// test window's result table build on it.
#pragma once

#include "rowtable.h"

#include <QTableWidget>

#include <cstdint>

class TCellGrid : public QTableWidget, public TRowTable {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    TCellGrid(std::int32_t Cols, std::int32_t Rows, QWidget* Parent = nullptr);

    std::int32_t ColCount() const override { return columnCount(); }
    std::int32_t RowCount() const override { return rowCount() + 1; }
    QString Cells(std::int32_t ACol, std::int32_t ARow) const override;
    void SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) override;
    void DeleteRow(std::int32_t ARow) override;
    void MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) override;
    // At least the title row stays.
    void SetRowCount(std::int32_t Value) override;

protected:
    // A new cell of the column; a grid with special columns shapes it here.
    virtual QTableWidgetItem* NewItem(std::int32_t ACol) const;
};
