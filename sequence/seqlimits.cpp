/*
 * Dry run of a download: the table goes through the same row and command ticks as the real
 * transfer, without timers, and each command is only shown to a gate until one is refused.
 */
#include "seqlimits.h"

#include "seqdownload.h"
#include "seqfile.h"
#include "sourcegate.h"

QString sequenceLimitRefusal(const RowTable& table, const SourceGate& gate) {
    if (!gate.active())
        return QString();
    // The transfer's own clocks, run at once on a copy of the gate.
    SourceGate scratch = gate;
    std::int32_t row = 0;
    std::int32_t step = 0;
    while (sequenceRowTick(row, step) == RowTickAction::StartRow) {
        for (;;) {
            // Kept before the tick, which takes row by reference and can change it at "END".
            const std::int32_t sentRow = row;
            const CommandTick tick = sequenceCommandTick(row, step, table);
            try {
                scratch.pass(tick.command);
            } catch (const GateRefusal& refusal) {
                return QStringLiteral("Sequence row %1: %2").arg(sentRow).arg(refusal.message());
            }
            if (tick.rowDone)
                break;
        }
    }
    return QString();
}
