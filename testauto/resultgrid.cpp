#include "resultgrid.h"

TResultGrid::TResultGrid(std::int32_t Cols, std::int32_t Rows, QWidget* Parent)
    : TCellGrid(Cols, Rows, Parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}
