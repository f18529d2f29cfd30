// The result table of the test window: a read-only grid without a fixed
// column whose row 0 (the titles) is the header, addressed like the step
// table as Cells(ACol, ARow).
#pragma once

#include "cellgrid.h"

#include <cstdint>

class TResultGrid : public TCellGrid {
    Q_OBJECT
public:
    // Cols columns and Rows rows, title row included.
    TResultGrid(std::int32_t Cols, std::int32_t Rows, QWidget* Parent = nullptr);
};
