/*
 * Keeps the table as a vector of string lists. Every row is FCols wide from construction or
 * resizing on, so once both indexes pass the range check the access is valid.
 */
#include "rowtable.h"

#include <algorithm>

// Negative sizes count as 0.
TCellTable::TCellTable(std::int32_t Cols, std::int32_t Rows)
    : FCols(std::max(Cols, 0)),
      FRows(static_cast<std::size_t>(std::max(Rows, 0)), QStringList(std::max(Cols, 0))) {}

QString TCellTable::Cells(std::int32_t ACol, std::int32_t ARow) const {
    if (ACol < 0 || ACol >= FCols || ARow < 0 || ARow >= RowCount())
        return QString();
    return FRows[static_cast<std::size_t>(ARow)][ACol];
}

void TCellTable::SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) {
    if (ACol < 0 || ACol >= FCols || ARow < 0 || ARow >= RowCount())
        return;
    FRows[static_cast<std::size_t>(ARow)][ACol] = Value;
}

void TCellTable::DeleteRow(std::int32_t ARow) {
    // The title row cannot be deleted.
    if (ARow < 1 || ARow >= RowCount())
        return;
    FRows.erase(FRows.begin() + ARow);
}

void TCellTable::MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) {
    if (FromIndex < 1 || FromIndex >= RowCount() || ToIndex < 1 || ToIndex >= RowCount())
        return;
    QStringList Moved = std::move(FRows[static_cast<std::size_t>(FromIndex)]);
    FRows.erase(FRows.begin() + FromIndex);
    // ToIndex applies after the erase: moving 1 to 3 in T, A, B, C gives T, B, C, A. The highest
    // ToIndex then equals end(), still a valid place to insert.
    FRows.insert(FRows.begin() + ToIndex, std::move(Moved));
}

void TCellTable::SetRowCount(std::int32_t Value) {
    // Zero empties the table, titles included.
    FRows.resize(static_cast<std::size_t>(std::max(Value, 0)), QStringList(FCols));
}

QStringList TCellTable::Row(std::int32_t ARow) const {
    if (ARow < 0 || ARow >= RowCount())
        return QStringList();
    return FRows[static_cast<std::size_t>(ARow)];
}
