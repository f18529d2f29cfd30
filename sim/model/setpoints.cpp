/*
 * Supplies the starting setpoints, the permitted range of each quantity and the way one value
 * spreads over the phases. The ratings in the model configuration set most limits, while the
 * current limit follows the present CurrentMax setpoint. Setting all phases at once keeps the 120
 * degree spacing of a three-phase source.
 */
#include "setpoints.h"

#include <cmath>

namespace tezsim {

bool isPerPhase(Quantity q) {
    switch (q) {
    case Quantity::PowerMax:
    case Quantity::CurrentMax:
    case Quantity::CurrentTime:
        return false;
    // A quantity not listed above counts as per phase.
    default:
        return true;
    }
}

Setpoints defaultSetpoints(const ModelConfig& config) {
    Setpoints s;
    setAllPhases(s, Quantity::VoltAc, 230.0, config);
    setAllPhases(s, Quantity::VoltDc, 0.0, config);
    setAllPhases(s, Quantity::Current, config.ratedCurrent, config);
    setAllPhases(s, Quantity::Frequency, 50.0, config);
    setAllPhases(s, Quantity::Phase, 0.0, config);
    setAllPhases(s, Quantity::Gain, 100.0, config);
    s.at(Quantity::PowerMax) = config.ratedPower;
    s.at(Quantity::CurrentMax) = config.ratedCurrent;
    s.at(Quantity::CurrentTime) = 1.0;
    return s;
}

Range settingRange(Quantity q, const ModelConfig& config, const Setpoints& now) {
    switch (q) {
    case Quantity::VoltAc:
        return {0.0, config.maxVoltAc};
    case Quantity::VoltDc:
        return {-config.maxVoltDc, config.maxVoltDc};
    case Quantity::Current:
        // Lowering CurrentMax narrows this range, so it has to be asked for again afterwards.
        return {0.0, now.at(Quantity::CurrentMax)};
    case Quantity::Frequency:
        return {1.0, config.maxFrequency};
    case Quantity::Phase:
        return {-360.0, 360.0};
    case Quantity::Gain:
        return {0.0, 200.0};
    case Quantity::PowerMax:
        return {0.0, config.ratedPower};
    case Quantity::CurrentMax:
        return {0.0, config.ratedCurrent};
    case Quantity::CurrentTime:
        return {0.0, 3600.0};
    }
    return {0.0, 0.0};
}

void setAllPhases(Setpoints& s, Quantity q, double value, const ModelConfig& config) {
    // The entry without a phase number keeps the value as given, also for phase angles.
    s.at(q) = value;
    if (!isPerPhase(q))
        return;
    for (int p = 1; p <= MAX_PHASES; ++p) {
        double phaseValue = value;
        // An angle of 300 gives 300, 60 and 180. fmod keeps the sign, so -90 gives -90, 30 and
        // 150.
        if (q == Quantity::Phase && config.threePhase)
            phaseValue = std::fmod(value + 120.0 * (p - 1), 360.0);
        s.at(q, p) = phaseValue;
    }
}

} // namespace tezsim
