#include "steplimits.h"

#include "setpointlimits.h"
#include "testfile.h"
#include "testlanguage.h"

#include <array>

QStringList stepLimitRefusals(const RowTable& steps, const StationSettings& station) {
    QStringList refusals;
    if (!station.limits.any())
        return refusals;
    const std::array<double, 10> anyValues{};
    for (std::int32_t row = 1; row < steps.gridRowCount(); ++row) {
        const QString cell = steps.cells(COL_COMMAND, row);
        // Other instruments' lines are no setpoints of the source; a value
        // from a variable is known only when the step is sent.
        if (isComCell(cell) || isGpibCell(cell) || substituteVariables(cell, anyValues) != cell)
            continue;
        const QString refusal = sourceCommandRefusal(cell, station);
        if (!refusal.isEmpty())
            refusals
                << QStringLiteral("Step %1: %2").arg(steps.cells(COL_NR, row).trimmed(), refusal);
    }
    return refusals;
}

QString sourceCommandRefusal(const QString& commandLine, const StationSettings& station) {
    return setpointLimitRefusal(commandLine, station);
}
