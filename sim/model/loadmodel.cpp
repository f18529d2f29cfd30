/*
 * Computes the whole reading of one phase from its setpoints and a resistive load. The AC and DC
 * parts are joined to one rms voltage, and a single scale factor brings both down when the load
 * asks for more than the limit. Power, peak and crest factor follow from the scaled values, so
 * they must be computed after it.
 */
#include "loadmodel.h"

#include <algorithm>
#include <cmath>

namespace tezsim {

PhaseReading measurePhase(const PhaseOutput& out) {
    PhaseReading r;
    if (!out.on)
        return r;
    const double limit = std::max(0.0, out.currentLimit);
    const double setRms = std::hypot(out.voltAc, out.voltDc);
    double scale = 1.0;
    if (out.loadOhms <= 0.0) {
        // Short circuit: any voltage drives the limit current.
        r.currentLimited = setRms > 0.0;
        scale = 0.0;
        r.current = r.currentLimited ? limit : 0.0;
    } else {
        // With 230 V, 50 ohms and a 3 A limit, demand is 4.6 A, scale about 0.652, and the
        // terminals hold 150 V at 450 W.
        const double demand = setRms / out.loadOhms;
        if (demand > limit) {
            r.currentLimited = true;
            scale = demand > 0.0 ? limit / demand : 0.0;
        }
        r.current = demand * scale;
    }
    r.voltAc = out.voltAc * scale;
    r.voltDc = out.voltDc * scale;
    r.volt = setRms * scale;
    r.power = r.volt * r.current;
    r.apparent = r.power; // resistive: no reactive part
    r.powerFactor = r.apparent > 0.0 ? r.power / r.apparent : 0.0;
    if (out.loadOhms > 0.0) {
        r.peakCurrent = (std::fabs(r.voltDc) + std::sqrt(2.0) * std::fabs(r.voltAc)) / out.loadOhms;
    } else if (setRms > 0.0) {
        // Shorted, the current keeps the shape the voltage would have had.
        const double shape =
            (std::fabs(out.voltDc) + std::sqrt(2.0) * std::fabs(out.voltAc)) / setRms;
        r.peakCurrent = r.current * shape;
    }
    // Pure DC gives 1, pure AC about 1.414; without current it stays 0.
    r.crestFactor = r.current > 0.0 ? r.peakCurrent / r.current : 0.0;
    r.overload = r.power > out.powerMax;
    return r;
}

} // namespace tezsim
