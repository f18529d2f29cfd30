// One completed measurement cycle as numbers, and the collector that builds
// it from the answers the polling reads. Plain logic: the main window and the
// recording without a window feed it the same way.
#pragma once

#include "displayfields.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// A measured value's unit as the recording names it ("" for a ratio).
extern const std::array<const char*, QUANTITY_COUNT> QUANTITY_UNITS;
// Short column stems: "U", "I", "P", "S", "PR", "IP", "PF", "CF".
extern const std::array<const char*, QUANTITY_COUNT> QUANTITY_SYMBOLS;

// "U1_V", "PF2": the column name of a quantity of a phase (1-3).
QString quantityColumn(Quantity quantity, int phase);

// The number in a measured answer in base units: "230.0V" 230, "12.50mA"
// 0.0125, "0.980" 0.98. NaN when the answer does not start with a number or
// the number is not finite.
double measuredNumber(const QString& trimmed);

// How many phases a measurement block up to MeasEnd polls: 1 or 3.
int phasesPolled(std::int32_t measEnd);

struct MeasurementSample {
    QDateTime time;
    // 1 or 3: how many phases the cycle polled.
    int phases = 1;
    // values[quantity][phase - 1]; NaN where no answer was read.
    std::array<std::array<double, PHASE_COUNT>, QUANTITY_COUNT> values{};
    bool outputOn = false;
    std::int32_t status = 0;

    MeasurementSample();
    double value(Quantity quantity, int phase) const {
        return values[static_cast<int>(quantity)][phase - 1];
    }
};

// Takes each answer with the slot it was read for; the answer to the last
// slot of the measurement block completes a cycle.
class MeasurementCollector {
public:
    // True when this answer completed a cycle; sample() then holds it, stamped
    // with Now.
    bool take(std::int32_t slot, const QString& trimmed, std::int32_t measEnd,
              const QDateTime& now);
    const MeasurementSample& sample() const { return sample_; }
    // Forget a partial cycle (a new connection).
    void clear() { sample_ = MeasurementSample(); }

private:
    MeasurementSample sample_;
};
