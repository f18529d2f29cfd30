#include "loadmodel.h"

#include <algorithm>
#include <cmath>

namespace tezsim {

PhaseReading MeasurePhase(const PhaseOutput& Out) {
    PhaseReading R;
    if (!Out.On)
        return R;
    const double Limit = std::max(0.0, Out.CurrentLimit);
    const double SetRms = std::hypot(Out.VoltAc, Out.VoltDc);
    double Scale = 1.0;
    if (Out.LoadOhms <= 0.0) {
        // Short circuit: any voltage drives the limit current.
        R.CurrentLimited = SetRms > 0.0;
        Scale = 0.0;
        R.Current = R.CurrentLimited ? Limit : 0.0;
    } else {
        const double Demand = SetRms / Out.LoadOhms;
        if (Demand > Limit) {
            R.CurrentLimited = true;
            Scale = Demand > 0.0 ? Limit / Demand : 0.0;
        }
        R.Current = Demand * Scale;
    }
    R.VoltAc = Out.VoltAc * Scale;
    R.VoltDc = Out.VoltDc * Scale;
    R.Volt = SetRms * Scale;
    R.Power = R.Volt * R.Current;
    R.Apparent = R.Power; // resistive: no reactive part
    R.PowerFactor = R.Apparent > 0.0 ? R.Power / R.Apparent : 0.0;
    if (Out.LoadOhms > 0.0) {
        R.PeakCurrent = (std::fabs(R.VoltDc) + std::sqrt(2.0) * std::fabs(R.VoltAc)) / Out.LoadOhms;
    } else if (SetRms > 0.0) {
        // Shorted, the current keeps the shape the voltage would have had.
        const double Shape =
            (std::fabs(Out.VoltDc) + std::sqrt(2.0) * std::fabs(Out.VoltAc)) / SetRms;
        R.PeakCurrent = R.Current * Shape;
    }
    R.CrestFactor = R.Current > 0.0 ? R.PeakCurrent / R.Current : 0.0;
    R.Overload = R.Power > Out.PowerMax;
    return R;
}

} // namespace tezsim
