// The simulated power source: the whole command language in, one answer line
// out. No transport here: the serial simulator and the GPIB substitute both
// feed it lines and send back its answers.
//
// Time is the model's own clock, moved by the caller (Advance/setTime), so a
// running sequence or wave can be followed without waiting. Not thread-safe:
// one caller at a time.
#pragma once

#include "loadmodel.h"
#include "modelconfig.h"
#include "noise.h"
#include "sequence.h"
#include "setpoints.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tezsim {

struct Switches {
    bool output = false;
    bool aux = false;
    bool phaseOn = false;
    bool opt1 = false;
    bool keyLock = false;
    bool powerOnOutput = false; // "outp:pon,"
};

struct WavePlayer {
    bool playing = false;
    bool loop = false;
    int number = 0;
    long long startedMs = 0;
};

// Sequence values downloaded before their step is committed.
struct PendingStep {
    long long timeMs = 0;
    double value1 = 0.0;
    double value2 = 0.0;
    double frequency = 50.0;
};

constexpr int STATE_MEMORIES = 10;       // "*SAV,0" ... "*SAV,9"
constexpr int SEQUENCE_MEMORIES = 10;    // "SEQ:STORE,0" ... 9
constexpr long long WAVE_ONCE_MS = 1000; // one play of a stored wave

class SimulatedSource {
public:
    explicit SimulatedSource(ModelConfig config = ModelConfig(), std::uint64_t seed = 1);

    // One command line without its line end. An answer for queries, nothing
    // for settings and for lines the source does not understand.
    std::optional<std::string> handle(std::string_view line);

    void advance(std::chrono::milliseconds step);
    // Moves the clock forward to Now (never backwards).
    void setTime(std::chrono::milliseconds now);
    std::chrono::milliseconds now() const { return std::chrono::milliseconds(now_); }
    // Something changes with time (a sequence runs or a wave plays).
    bool busy() const { return runner_.running() || wave_.playing; }

    // Load resistance per phase (ohms, 0 a short circuit).
    void setLoadOhms(const std::array<double, MAX_PHASES>& ohms) { load_ = ohms; }
    const std::array<double, MAX_PHASES>& loadOhms() const { return load_; }

    const ModelConfig& config() const { return config_; }
    const Setpoints& settings() const { return settings_; }
    const Switches& switches() const { return switches_; }
    const WavePlayer& wave() const { return wave_; }
    const SequenceProgram& sequence() const { return sequence_; }
    bool sequenceRunning() const { return runner_.running(); }
    // Exact output of phase 1 to 3, without noise.
    PhaseReading reading(int phase) const;
    // The peak current held since the last "SOUR:CURRCLR", phase 1 to 3.
    double heldPeak(int phase) const { return heldPeak_[phase - 1]; }
    // The "*tez?" status word.
    int statusWord() const;

    // Lines not understood, and understood lines with a value refused.
    int unknownCount() const { return unknown_; }
    int rejectedCount() const { return rejected_; }
    // Told about every unknown or refused line ("unknown: ..." / "rejected: ...").
    void setDiagnostics(std::function<void(const std::string&)> report) {
        report_ = std::move(report);
    }

private:
    class Target;
    friend class Target;

    std::optional<std::string> query(const std::string& head);
    void command(const std::string& head, std::string_view value, bool hasValue);

    std::optional<std::string> measureQuery(int phase, const std::string& key);
    std::optional<std::string> sourceQuery(int phase, const std::string& key);
    bool sourceSetting(int phase, const std::string& key, std::string_view value);
    bool switchCommand(const std::string& key, std::string_view value);
    std::optional<std::string> switchQuery(const std::string& key);
    bool waveCommand(const std::string& key, std::string_view value, bool hasValue);
    bool sequenceCommand(const std::string& key, std::string_view value, bool hasValue);
    bool configCommand(const std::string& head, std::string_view value);

    // A setting with a checked value; false when the value is refused.
    bool set(Quantity q, int phase, std::string_view value);
    void unknown(std::string_view line);
    void rejected(std::string_view line);
    void updatePeaks();
    bool phaseExists(int phase) const { return phase >= 0 && phase <= config_.phases(); }

    ModelConfig config_;
    Setpoints settings_;
    Switches switches_;
    WavePlayer wave_;
    std::array<double, MAX_PHASES> load_{200.0, 200.0, 200.0};
    std::array<double, MAX_PHASES> heldPeak_{};
    std::array<Setpoints, STATE_MEMORIES> states_;
    PendingStep pending_;
    SequenceProgram sequence_;
    std::map<int, SequenceProgram> storedSequences_;
    SequenceRunner runner_;
    Noise noise_;
    long long now_ = 0;
    int unknown_ = 0;
    int rejected_ = 0;
    std::string line_; // the line being handled, for the diagnostics
    std::function<void(const std::string&)> report_;
};

} // namespace tezsim
