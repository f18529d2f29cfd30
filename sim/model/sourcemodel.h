// The simulated power source: the whole command language in, one answer line
// out. No transport here: the serial simulator and the GPIB substitute both
// feed it lines and send back its answers.
//
// Time is the model's own clock, moved by the caller (Advance/SetTime), so a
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
    bool Output = false;
    bool Aux = false;
    bool PhaseOn = false;
    bool Opt1 = false;
    bool KeyLock = false;
    bool PowerOnOutput = false; // "outp:pon,"
};

struct WavePlayer {
    bool Playing = false;
    bool Loop = false;
    int Number = 0;
    long long StartedMs = 0;
};

// Sequence values downloaded before their step is committed.
struct PendingStep {
    long long TimeMs = 0;
    double Value1 = 0.0;
    double Value2 = 0.0;
    double Frequency = 50.0;
};

constexpr int STATE_MEMORIES = 10;       // "*SAV,0" ... "*SAV,9"
constexpr int SEQUENCE_MEMORIES = 10;    // "SEQ:STORE,0" ... 9
constexpr long long WAVE_ONCE_MS = 1000; // one play of a stored wave

class SourceModel {
public:
    explicit SourceModel(ModelConfig Config = ModelConfig(), std::uint64_t Seed = 1);

    // One command line without its line end. An answer for queries, nothing
    // for settings and for lines the source does not understand.
    std::optional<std::string> Handle(std::string_view Line);

    void Advance(std::chrono::milliseconds Step);
    // Moves the clock forward to Now (never backwards).
    void SetTime(std::chrono::milliseconds Now);
    std::chrono::milliseconds Now() const { return std::chrono::milliseconds(now_); }
    // Something changes with time (a sequence runs or a wave plays).
    bool Busy() const { return runner_.Running() || wave_.Playing; }

    // Load resistance per phase (ohms, 0 a short circuit).
    void SetLoadOhms(const std::array<double, MAX_PHASES>& Ohms) { load_ = Ohms; }
    const std::array<double, MAX_PHASES>& LoadOhms() const { return load_; }

    const ModelConfig& Config() const { return config_; }
    const Setpoints& Settings() const { return settings_; }
    const Switches& Switch() const { return switches_; }
    const WavePlayer& Wave() const { return wave_; }
    const SequenceProgram& Sequence() const { return sequence_; }
    bool SequenceRunning() const { return runner_.Running(); }
    // Exact output of phase 1 to 3, without noise.
    PhaseReading Reading(int Phase) const;
    // The peak current held since the last "SOUR:CURRCLR", phase 1 to 3.
    double HeldPeak(int Phase) const { return heldPeak_[Phase - 1]; }
    // The "*tez?" status word.
    int StatusWord() const;

    // Lines not understood, and understood lines with a value refused.
    int UnknownCount() const { return unknown_; }
    int RejectedCount() const { return rejected_; }
    // Told about every unknown or refused line ("unknown: ..." / "rejected: ...").
    void SetDiagnostics(std::function<void(const std::string&)> Report) {
        report_ = std::move(Report);
    }

private:
    class Target;
    friend class Target;

    std::optional<std::string> Query(const std::string& Head);
    void Command(const std::string& Head, std::string_view Value, bool HasValue);

    std::optional<std::string> MeasureQuery(int Phase, const std::string& Key);
    std::optional<std::string> SourceQuery(int Phase, const std::string& Key);
    bool SourceSetting(int Phase, const std::string& Key, std::string_view Value);
    bool SwitchCommand(const std::string& Key, std::string_view Value);
    std::optional<std::string> SwitchQuery(const std::string& Key);
    bool WaveCommand(const std::string& Key, std::string_view Value, bool HasValue);
    bool SequenceCommand(const std::string& Key, std::string_view Value, bool HasValue);
    bool ConfigCommand(const std::string& Head, std::string_view Value);

    // A setting with a checked value; false when the value is refused.
    bool Set(Quantity Q, int Phase, std::string_view Value);
    void Unknown(std::string_view Line);
    void Rejected(std::string_view Line);
    void UpdatePeaks();
    bool PhaseExists(int Phase) const { return Phase >= 0 && Phase <= config_.Phases(); }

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
