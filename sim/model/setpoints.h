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
    std::array<double, QUANTITY_COUNT> all{};
    // Per-phase values of voltAc, voltDc, Current, Frequency, Phase, Gain.
    std::array<std::array<double, QUANTITY_COUNT>, MAX_PHASES> phase{};
    bool highCurrentRange = false; // "Irms x10"

    double& at(Quantity q) { return all[static_cast<int>(q)]; }
    double at(Quantity q) const { return all[static_cast<int>(q)]; }
    // Phase 1 to 3.
    double& at(Quantity q, int phaseNo) { return phase[phaseNo - 1][static_cast<int>(q)]; }
    double at(Quantity q, int phaseNo) const { return phase[phaseNo - 1][static_cast<int>(q)]; }
};

// Factory setpoints: 230 V AC, 0 V DC, 50 Hz, current limits at the rating,
// power limit at the rating, phase angles 0/120/240 on three-phase models.
Setpoints defaultSetpoints(const ModelConfig& config);

// Whether Q has per-phase values.
bool isPerPhase(Quantity q);

// The accepted range of a setting on this model.
struct Range {
    double low;
    double high;
};
Range settingRange(Quantity q, const ModelConfig& config, const Setpoints& now);

// Sets the all-phase value and every phase. The phase angle keeps the phases'
// offsets of 120 degrees on a three-phase model.
void setAllPhases(Setpoints& s, Quantity q, double value, const ModelConfig& config);

} // namespace tezsim
