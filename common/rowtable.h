// A table of text cells addressed as the windows speak of them: column 0
// holds the step numbers, row 0 the titles, rows 1 .. gridRowCount()-1 the
// steps. The file formats and the block edits work on this interface, so
// they run the same on a window's grid and on a plain table.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class RowTable {
public:
    virtual ~RowTable() = default;

    virtual std::int32_t colCount() const = 0;
    // Rows including the title row.
    virtual std::int32_t gridRowCount() const = 0;
    // Out-of-range cells read as empty and ignore writes.
    virtual QString cells(std::int32_t col, std::int32_t row) const = 0;
    virtual void setCells(std::int32_t col, std::int32_t row, const QString& value) = 0;
    // Removes a step row; the rows below move up by one. Row 0 stays.
    virtual void deleteRow(std::int32_t row) = 0;
    // Takes a step row out (all its cells) and puts it back in at toIndex;
    // the rows in between shift by one towards fromIndex.
    virtual void moveRow(std::int32_t fromIndex, std::int32_t toIndex) = 0;
    // Grows with empty rows at the bottom or drops rows from the bottom.
    virtual void setGridRowCount(std::int32_t value) = 0;
};

// The table in memory, for code and tests that need no widgets.
class CellTable : public RowTable {
public:
    CellTable(std::int32_t cols, std::int32_t rows);

    std::int32_t colCount() const override { return cols_; }
    std::int32_t gridRowCount() const override { return static_cast<std::int32_t>(rows_.size()); }
    QString cells(std::int32_t col, std::int32_t row) const override;
    void setCells(std::int32_t col, std::int32_t row, const QString& value) override;
    void deleteRow(std::int32_t row) override;
    void moveRow(std::int32_t fromIndex, std::int32_t toIndex) override;
    void setGridRowCount(std::int32_t value) override;

    QStringList gridRow(std::int32_t row) const;

private:
    std::int32_t cols_;
    std::vector<QStringList> rows_;
};
