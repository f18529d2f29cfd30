/*
 * Starts every cell as NaN, since zero would pass for a reading.
 */
#include "measurementsample.h"

#include <limits>

MeasurementSample::MeasurementSample() {
    for (auto& row : values)
        row.fill(std::numeric_limits<double>::quiet_NaN());
}
