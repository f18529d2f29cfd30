#include "resultgrid.h"

#include <QHeaderView>

#include <algorithm>

TResultGrid::TResultGrid(std::int32_t Cols, std::int32_t Rows, QWidget* Parent)
    : QTableWidget(std::max(Rows - 1, 0), std::max(Cols, 0), Parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    for (std::int32_t Col = 0; Col < columnCount(); ++Col)
        setHorizontalHeaderItem(Col, new QTableWidgetItem());
}

QString TResultGrid::Cells(std::int32_t ACol, std::int32_t ARow) const {
    if (ACol < 0 || ACol >= columnCount() || ARow < 0 || ARow >= RowCount())
        return QString();
    const QTableWidgetItem* Cell = ARow == 0 ? horizontalHeaderItem(ACol) : item(ARow - 1, ACol);
    return Cell ? Cell->text() : QString();
}

void TResultGrid::SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) {
    if (ACol < 0 || ACol >= columnCount() || ARow < 0 || ARow >= RowCount())
        return;
    if (ARow == 0) {
        horizontalHeaderItem(ACol)->setText(Value);
        return;
    }
    if (QTableWidgetItem* Cell = item(ARow - 1, ACol))
        Cell->setText(Value);
    else
        setItem(ARow - 1, ACol, new QTableWidgetItem(Value));
}

void TResultGrid::DeleteRow(std::int32_t ARow) {
    if (ARow >= 1 && ARow < RowCount())
        removeRow(ARow - 1);
}

void TResultGrid::MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) {
    if (FromIndex < 1 || FromIndex >= RowCount() || ToIndex < 1 || ToIndex >= RowCount())
        return;
    QList<QTableWidgetItem*> Moved;
    for (std::int32_t Col = 0; Col < columnCount(); ++Col)
        Moved.append(takeItem(FromIndex - 1, Col));
    removeRow(FromIndex - 1);
    insertRow(ToIndex - 1);
    for (std::int32_t Col = 0; Col < columnCount(); ++Col)
        setItem(ToIndex - 1, Col, Moved[Col]);
}

void TResultGrid::SetRowCount(std::int32_t Value) {
    setRowCount(std::max(Value - 1, 0));
}
