// The result table of the test window: a read-only grid without a fixed
// column whose row 0 (the titles) is the header, addressed like the step
// table as Cells(ACol, ARow).
#pragma once

#include "rowtable.h"

#include <QTableWidget>

#include <cstdint>

class TResultGrid : public QTableWidget, public TRowTable {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    TResultGrid(std::int32_t Cols, std::int32_t Rows, QWidget* Parent = nullptr);

    std::int32_t ColCount() const override { return columnCount(); }
    std::int32_t RowCount() const override { return rowCount() + 1; }
    QString Cells(std::int32_t ACol, std::int32_t ARow) const override;
    void SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) override;
    void DeleteRow(std::int32_t ARow) override;
    void MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) override;
    // At least the title row stays.
    void SetRowCount(std::int32_t Value) override;
};
