// What a resistive load on one phase draws from the source's output.
#pragma once

namespace tezsim {

struct PhaseOutput {
    double voltAc = 0.0; // the voltage setpoints of the phase
    double voltDc = 0.0;
    double currentLimit = 0.0; // min(current setpoint, IMax)
    double powerMax = 0.0;
    double loadOhms = 0.0; // 0 is a short circuit
    bool on = false;
};

struct PhaseReading {
    double voltAc = 0.0; // at the terminals (lower than set in C.C. mode)
    double voltDc = 0.0;
    double volt = 0.0;         // rms of AC and DC
    double current = 0.0;      // rms
    double power = 0.0;        // active power, W
    double apparent = 0.0;     // VA
    double reversePower = 0.0; // fed back into the source; none from a resistor
    double powerFactor = 0.0;
    double crestFactor = 0.0;
    double peakCurrent = 0.0;    // instantaneous peak of this waveform
    bool currentLimited = false; // C.C.
    bool overload = false;       // O.L.: power above PMax
};

// The load draws U/R. Above the current limit the source holds the limit and
// its voltage drops (constant-current mode). Output off reads all zeros.
PhaseReading measurePhase(const PhaseOutput& out);

} // namespace tezsim
