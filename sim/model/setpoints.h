// The settable quantities of a source, all-phase and per phase, and the state
// memories of "*SAV,"/"*RCL," hold exactly this.
#pragma once

#include "modelconfig.h"

#include <array>

namespace tezsim {

enum class Quantity {
    VoltAc,      // V rms
    VoltDc,      // V
    Current,     // A rms, the current limit of constant-current mode
    Frequency,   // Hz
    Phase,       // degrees
    Gain,        // wave player gain, percent
    PowerMax,    // W per phase
    CurrentMax,  // A, upper bound of the current setpoint
    CurrentTime, // s
};
constexpr int QUANTITY_COUNT = 9;
constexpr int MAX_PHASES = 3;

struct Setpoints {
    // Indexed by Quantity. The all-phase value is what the all-phase query
    // reads back; setting it also sets every phase.
    std::array<double, QUANTITY_COUNT> All{};
    // Per-phase values of VoltAc, VoltDc, Current, Frequency, Phase, Gain.
    std::array<std::array<double, QUANTITY_COUNT>, MAX_PHASES> Phase{};
    bool HighCurrentRange = false; // "Irms x10"

    double& at(Quantity Q) { return All[static_cast<int>(Q)]; }
    double at(Quantity Q) const { return All[static_cast<int>(Q)]; }
    // Phase 1 to 3.
    double& at(Quantity Q, int PhaseNo) { return Phase[PhaseNo - 1][static_cast<int>(Q)]; }
    double at(Quantity Q, int PhaseNo) const { return Phase[PhaseNo - 1][static_cast<int>(Q)]; }
};

// Factory setpoints: 230 V AC, 0 V DC, 50 Hz, current limits at the rating,
// power limit at the rating, phase angles 0/120/240 on three-phase models.
Setpoints DefaultSetpoints(const ModelConfig& Config);

// Whether Q has per-phase values.
bool IsPerPhase(Quantity Q);

// The accepted range of a setting on this model.
struct Range {
    double Low;
    double High;
};
Range SettingRange(Quantity Q, const ModelConfig& Config, const Setpoints& Now);

// Sets the all-phase value and every phase. The phase angle keeps the phases'
// offsets of 120 degrees on a three-phase model.
void SetAllPhases(Setpoints& S, Quantity Q, double Value, const ModelConfig& Config);

} // namespace tezsim
