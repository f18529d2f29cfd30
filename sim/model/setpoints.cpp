#include "setpoints.h"

#include <cmath>

namespace tezsim {

bool IsPerPhase(Quantity Q) {
    switch (Q) {
    case Quantity::PowerMax:
    case Quantity::CurrentMax:
    case Quantity::CurrentTime:
        return false;
    default:
        return true;
    }
}

Setpoints DefaultSetpoints(const ModelConfig& Config) {
    Setpoints S;
    SetAllPhases(S, Quantity::VoltAc, 230.0, Config);
    SetAllPhases(S, Quantity::VoltDc, 0.0, Config);
    SetAllPhases(S, Quantity::Current, Config.RatedCurrent, Config);
    SetAllPhases(S, Quantity::Frequency, 50.0, Config);
    SetAllPhases(S, Quantity::Phase, 0.0, Config);
    SetAllPhases(S, Quantity::Gain, 100.0, Config);
    S.at(Quantity::PowerMax) = Config.RatedPower;
    S.at(Quantity::CurrentMax) = Config.RatedCurrent;
    S.at(Quantity::CurrentTime) = 1.0;
    return S;
}

Range SettingRange(Quantity Q, const ModelConfig& Config, const Setpoints& Now) {
    switch (Q) {
    case Quantity::VoltAc:
        return {0.0, Config.MaxVoltAc};
    case Quantity::VoltDc:
        return {-Config.MaxVoltDc, Config.MaxVoltDc};
    case Quantity::Current:
        return {0.0, Now.at(Quantity::CurrentMax)};
    case Quantity::Frequency:
        return {1.0, Config.MaxFrequency};
    case Quantity::Phase:
        return {-360.0, 360.0};
    case Quantity::Gain:
        return {0.0, 200.0};
    case Quantity::PowerMax:
        return {0.0, Config.RatedPower};
    case Quantity::CurrentMax:
        return {0.0, Config.RatedCurrent};
    case Quantity::CurrentTime:
        return {0.0, 3600.0};
    }
    return {0.0, 0.0};
}

void SetAllPhases(Setpoints& S, Quantity Q, double Value, const ModelConfig& Config) {
    S.at(Q) = Value;
    if (!IsPerPhase(Q))
        return;
    for (int P = 1; P <= MAX_PHASES; ++P) {
        double PhaseValue = Value;
        if (Q == Quantity::Phase && Config.ThreePhase)
            PhaseValue = std::fmod(Value + 120.0 * (P - 1), 360.0);
        S.at(Q, P) = PhaseValue;
    }
}

} // namespace tezsim
