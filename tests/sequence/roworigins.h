// Reading block edits back from tables whose cells tell where they came
// from ("<col>:<row>"), and writing the expected result as runs of rows.
#pragma once

#include "rowtable.h"

#include <QStringList>

// The original row of each step row's column 1, "d" for an appended
// default row.
inline QStringList origins(const RowTable& table) {
    QStringList result;
    for (std::int32_t row = 1; row < table.gridRowCount(); ++row) {
        const QString cell = table.cells(1, row);
        result.append(cell == "00.00.00.000" ? QStringLiteral("d") : cell.section(':', 1));
    }
    return result;
}

// "1-4 6-50 d" → 1, 2, 3, 4, 6, ..., 50, d.
inline QStringList expand(const QString& runs) {
    QStringList result;
    for (const QString& run : runs.split(' ', Qt::SkipEmptyParts)) {
        if (!run.contains('-')) {
            result.append(run);
            continue;
        }
        for (int k = run.section('-', 0, 0).toInt(); k <= run.section('-', 1, 1).toInt(); ++k)
            result.append(QString::number(k));
    }
    return result;
}
