/*
 * Runs a test's steps through a copy of the session's gate and collects what the copy refuses,
 * without sending anything. The copy takes the lines in table order and carries its state from one
 * to the next, while the session's own gate is left as it was. An empty list means no refusal, or
 * an inactive gate.
 */
#include "steplimits.h"

#include "comport.h"
#include "cp1252.h"
#include "seriallink.h"
#include "session.h"
#include "sourcegate.h"
#include "testfile.h"
#include "testlanguage.h"

#include <array>

QStringList stepLimitRefusals(const RowTable& steps, Session& session) {
    QStringList refusals;
    if (!session.gate().active())
        return refusals;
    SourceGate scratch = session.gate().lenientCopy();
    const std::array<double, 10> anyValues{};
    for (std::int32_t row = 1; row < steps.gridRowCount(); ++row) {
        const QString cell = steps.cells(COL_COMMAND, row);
        // The keywords' own lines are fixed words the gate knows.
        if (findKeyword(cell))
            continue;
        QString line = cell;
        if (isComCell(cell) || isGpibCell(cell)) {
            const std::int32_t number = instrumentNumber(cell);
            // An instrument step counts only if that instrument is the source; for COM both the
            // flag and the port number must agree.
            const bool source = isComCell(cell) ? session.instrumentIsSource() &&
                                                      number == session.instrumentPortNumber()
                                                : session.gpibAddressIsSource(number);
            if (!source)
                continue;
            line = instrumentCommand(cell);
        }
        // The zeros are never sent; a changed line only shows that it holds a variable.
        if (substituteVariables(line, anyValues) != line) {
            // What it does to a sequence is known only when it goes.
            scratch.forget();
            continue;
        }
        try {
            scratch.pass(toCp1252(line) + '\n');
        } catch (const GateRefusal& refusal) {
            refusals << QStringLiteral("Step %1: %2")
                            .arg(steps.cells(COL_NR, row).trimmed(), refusal.message());
        }
    }
    return refusals;
}
