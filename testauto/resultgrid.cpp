/*
 * Makes the grid's cells read-only and lets selection take in whole rows.
 */
#include "resultgrid.h"

ResultGrid::ResultGrid(std::int32_t cols, std::int32_t rows, QWidget* parent)
    : CellGrid(cols, rows, parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}
