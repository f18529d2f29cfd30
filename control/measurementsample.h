// One completed measurement cycle as numbers: what the recording writes as
// a row and the trend draws. Values the cycle got no fitting answer for are
// NaN (an empty cell, a gap), never an earlier cycle's.
#pragma once

#include "quantities.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>

struct MeasurementSample {
    QDateTime time;
    // 1 or 3: how many phases the cycle polled.
    int phases = 1;
    // values[quantity][phase - 1]; NaN where no answer was read.
    std::array<std::array<double, PHASE_COUNT>, QUANTITY_COUNT> values{};
    // Empty when the cycle got no fitting answer for them.
    std::optional<bool> outputOn;
    std::optional<std::int32_t> status;

    MeasurementSample();
    double value(Quantity quantity, int phase) const {
        return values[static_cast<int>(quantity)][phase - 1];
    }
    double& value(Quantity quantity, int phase) {
        return values[static_cast<int>(quantity)][phase - 1];
    }
};
