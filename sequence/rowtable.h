// A table of text cells addressed as the windows speak of them: column 0
// holds the step numbers, row 0 the titles, rows 1 .. RowCount()-1 the
// steps. The file formats and the block edits work on this interface, so
// they run the same on a window's grid and on a plain table.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TRowTable {
public:
    virtual ~TRowTable() = default;

    virtual std::int32_t ColCount() const = 0;
    // Rows including the title row.
    virtual std::int32_t RowCount() const = 0;
    // Out-of-range cells read as empty and ignore writes.
    virtual QString Cells(std::int32_t ACol, std::int32_t ARow) const = 0;
    virtual void SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) = 0;
    // Removes a step row; the rows below move up by one. Row 0 stays.
    virtual void DeleteRow(std::int32_t ARow) = 0;
    // Takes a step row out (all its cells) and puts it back in at ToIndex;
    // the rows in between shift by one towards FromIndex.
    virtual void MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) = 0;
    // Grows with empty rows at the bottom or drops rows from the bottom.
    virtual void SetRowCount(std::int32_t Value) = 0;
};

// The table in memory, for code and tests that need no widgets.
class TCellTable : public TRowTable {
public:
    TCellTable(std::int32_t Cols, std::int32_t Rows);

    std::int32_t ColCount() const override { return FCols; }
    std::int32_t RowCount() const override { return static_cast<std::int32_t>(FRows.size()); }
    QString Cells(std::int32_t ACol, std::int32_t ARow) const override;
    void SetCells(std::int32_t ACol, std::int32_t ARow, const QString& Value) override;
    void DeleteRow(std::int32_t ARow) override;
    void MoveRow(std::int32_t FromIndex, std::int32_t ToIndex) override;
    void SetRowCount(std::int32_t Value) override;

    QStringList Row(std::int32_t ARow) const;

private:
    std::int32_t FCols;
    std::vector<QStringList> FRows;
};
