// What a resistive load on one phase draws from the source's output.
#pragma once

namespace tezsim {

struct PhaseOutput {
    double VoltAc = 0.0; // the voltage setpoints of the phase
    double VoltDc = 0.0;
    double CurrentLimit = 0.0; // min(current setpoint, IMax)
    double PowerMax = 0.0;
    double LoadOhms = 0.0; // 0 is a short circuit
    bool On = false;
};

struct PhaseReading {
    double VoltAc = 0.0; // at the terminals (lower than set in C.C. mode)
    double VoltDc = 0.0;
    double Volt = 0.0;         // rms of AC and DC
    double Current = 0.0;      // rms
    double Power = 0.0;        // active power, W
    double Apparent = 0.0;     // VA
    double ReversePower = 0.0; // fed back into the source; none from a resistor
    double PowerFactor = 0.0;
    double CrestFactor = 0.0;
    double PeakCurrent = 0.0;    // instantaneous peak of this waveform
    bool CurrentLimited = false; // C.C.
    bool Overload = false;       // O.L.: power above PMax
};

// The load draws U/R. Above the current limit the source holds the limit and
// its voltage drops (constant-current mode). Output off reads all zeros.
PhaseReading MeasurePhase(const PhaseOutput& Out);

} // namespace tezsim
