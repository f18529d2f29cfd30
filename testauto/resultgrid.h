// The result table of the test window: a read-only grid without a fixed
// column whose row 0 (the titles) is the header, addressed like the step
// table as cells(ACol, ARow).
#pragma once

#include "cellgrid.h"

#include <cstdint>

class ResultGrid : public CellGrid {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    ResultGrid(std::int32_t cols, std::int32_t rows, QWidget* parent = nullptr);
};
