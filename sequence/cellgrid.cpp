#include "cellgrid.h"

#include <QHeaderView>

#include <algorithm>
#include <memory>
#include <vector>

TCellGrid::TCellGrid(std::int32_t Cols, std::int32_t Rows, QWidget* Parent)
    : QTableWidget(std::max(Rows - 1, 0), std::max(Cols, 0), Parent) {
    verticalHeader()->hide();
    for (std::int32_t Col = 0; Col < columnCount(); ++Col)
        setHorizontalHeaderItem(Col, new QTableWidgetItem());
}

QTableWidgetItem* TCellGrid::NewItem(std::int32_t) const {
    return new QTableWidgetItem();
}

QString TCellGrid::Cells(std::int32_t ACol, std::int32_t ARow) const {
    if (ACol < 0 || ACol >= columnCount() || ARow < 0 || ARow >= RowCount())
        return QString();
    const QTableWidgetItem* Item = ARow == 0 ? horizontalHeaderItem(ACol) : item(ARow - 1, ACol);
    return Item ? Item->text() : QString();
}

void TCellGrid::SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) {
    if (ACol < 0 || ACol >= columnCount() || ARow < 0 || ARow >= RowCount())
        return;
    if (ARow == 0) {
        horizontalHeaderItem(ACol)->setText(Value);
        return;
    }
    QTableWidgetItem* Item = item(ARow - 1, ACol);
    if (!Item) {
        Item = NewItem(ACol);
        setItem(ARow - 1, ACol, Item);
    }
    Item->setText(Value);
}

void TCellGrid::DeleteRow(std::int32_t ARow) {
    if (ARow >= 1 && ARow < RowCount())
        removeRow(ARow - 1);
}

void TCellGrid::MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) {
    if (FromIndex < 1 || FromIndex >= RowCount() || ToIndex < 1 || ToIndex >= RowCount() ||
        FromIndex == ToIndex)
        return;
    std::vector<std::unique_ptr<QTableWidgetItem>> Items;
    for (std::int32_t Col = 0; Col < columnCount(); ++Col)
        Items.emplace_back(takeItem(FromIndex - 1, Col));
    removeRow(FromIndex - 1);
    insertRow(ToIndex - 1);
    for (std::int32_t Col = 0; Col < columnCount(); ++Col) {
        auto& Moved = Items[static_cast<std::size_t>(Col)];
        setItem(ToIndex - 1, Col, Moved ? Moved.release() : NewItem(Col));
    }
}

void TCellGrid::SetRowCount(std::int32_t Value) {
    setRowCount(std::max(Value - 1, 0));
}
