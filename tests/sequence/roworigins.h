// Reading block edits back from tables whose cells tell where they came
// from ("<col>:<row>"), and writing the expected result as runs of rows.
#pragma once

#include "rowtable.h"

#include <QStringList>

// The original row of each step row's column 1, "d" for an appended
// default row.
inline QStringList Origins(const TRowTable& Table) {
    QStringList Result;
    for (std::int32_t Row = 1; Row < Table.RowCount(); ++Row) {
        const QString Cell = Table.Cells(1, Row);
        Result.append(Cell == "00.00.00.000" ? QStringLiteral("d") : Cell.section(':', 1));
    }
    return Result;
}

// "1-4 6-50 d" → 1, 2, 3, 4, 6, ..., 50, d.
inline QStringList Expand(const QString& Runs) {
    QStringList Result;
    for (const QString& Run : Runs.split(' ', Qt::SkipEmptyParts)) {
        if (!Run.contains('-')) {
            Result.append(Run);
            continue;
        }
        for (int K = Run.section('-', 0, 0).toInt(); K <= Run.section('-', 1, 1).toInt(); ++K)
            Result.append(QString::number(K));
    }
    return Result;
}
