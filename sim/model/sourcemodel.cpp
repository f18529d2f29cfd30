/*
 * Takes one text line at a time, splits it at the first comma into an upper-cased head and a
 * value, and sends it either to the query side, which formats an answer, or to the command side,
 * which changes setpoints, switches, the wave player, the sequence or the configuration. Key
 * tables tie command words to struct members through member pointers, so most keys need no code of
 * their own. Both sides share the settings, the switches and the model clock, and readings are
 * computed from them on demand. Handlers report an unknown key by returning false or no value,
 * while a refused value is reported on the spot and the line still counts as known. Held peak
 * currents are refreshed after each handled line that is not blank and after each clock move.
 */
#include "sourcemodel.h"

#include "numberformat.h"

#include <algorithm>
#include <cctype>

namespace tezsim {
namespace {

// Degrees and Percent share the one-decimal format without a suffix; Plain is also without a
// suffix but uses the five-digit formatter.
enum class Unit { Volt, Ampere, Watt, VoltAmpere, Hertz, Second, Plain, Degrees, Percent };

std::string WithUnit(Unit U, double Value) {
    switch (U) {
    case Unit::Volt:
        return FormatFive(Value) + "V";
    case Unit::Ampere:
        return FormatCurrent(Value);
    case Unit::Watt:
        return FormatFive(Value) + "W";
    case Unit::VoltAmpere:
        return FormatFive(Value) + "VA";
    case Unit::Hertz:
        return FormatFive(Value) + "Hz";
    case Unit::Second:
        return FormatFive(Value) + "s";
    case Unit::Plain:
        return FormatFive(Value);
    case Unit::Degrees:
    case Unit::Percent:
        return FormatOneDecimal(Value);
    }
    // Every enumerator returns inside the switch; this covers the path the compiler may still see
    // after it.
    return FormatFive(Value);
}

// "meas:<key>?", "meas2:<key>?", "meas3:<key>?"
struct MeasureKey {
    // Compared whole with the key, so "CURR" and "CURRP" cannot be mistaken for each other and the
    // order of the table does not matter.
    const char* Key;
    double PhaseReading::*Field; // nullptr: the held peak current
    Unit Format;
    bool Noisy;
};
// A new plain reading needs just a row here, as long as PhaseReading has a double member for it.
// Ratios and reverse power are answered without noise.
const MeasureKey MEASURE_KEYS[] = {
    {"VOLT", &PhaseReading::Volt, Unit::Volt, true},
    {"CURR", &PhaseReading::Current, Unit::Ampere, true},
    {"POW", &PhaseReading::Power, Unit::Watt, true},
    {"VA", &PhaseReading::Apparent, Unit::VoltAmpere, true},
    {"CURRP", nullptr, Unit::Ampere, true},
    {"PFACT", &PhaseReading::PowerFactor, Unit::Plain, false},
    {"CFACT", &PhaseReading::CrestFactor, Unit::Plain, false},
    {"REVPOW", &PhaseReading::ReversePower, Unit::Watt, false},
};
// Scale handed to the noise generator: for a reading of 230 V it is 230 * 5e-4 = 0.115 V.
constexpr double MEASURE_NOISE = 5e-4; // relative

// "SOUR[n]:<key>,<value>" and "SOUR[n]:<key>?"
struct SourceKey {
    // Used for both setting and query, so a row added below makes the two forms available
    // together.
    const char* Key;
    Quantity Target;
    Unit Format;
};
// Whether a key may carry a phase number is not stored here: IsPerPhase decides it from the
// quantity when the row is matched.
const SourceKey SOURCE_KEYS[] = {
    {"VOLTAC", Quantity::VoltAc, Unit::Volt},
    {"VOLTDC", Quantity::VoltDc, Unit::Volt},
    {"CURR", Quantity::Current, Unit::Ampere},
    {"FREQ", Quantity::Frequency, Unit::Hertz},
    {"PHAS", Quantity::Phase, Unit::Degrees},
    {"POWMAX", Quantity::PowerMax, Unit::Watt},
    {"CURRMAX", Quantity::CurrentMax, Unit::Ampere},
    {"CURRTIME", Quantity::CurrentTime, Unit::Second},
};

// "OUTP:<key>,<0|1>" and "OUTP:<key>?"; "OUTP,<0|1>" is the output itself.
struct SwitchKey {
    // The part after "OUTP:"; the empty key stands for the bare "OUTP" form.
    const char* Key;
    bool Switches::*Field;
    // When true, the switch exists only while config_.HasOt1() holds; otherwise its lines count as
    // unknown, not as refused.
    bool NeedsOt1;
};
// The empty key and "STAT" point at the same member, so either form reads back what the other one
// wrote.
const SwitchKey SWITCH_KEYS[] = {
    {"", &Switches::Output, false}, {"STAT", &Switches::Output, false},
    {"AUX", &Switches::Aux, false}, {"PHASON", &Switches::PhaseOn, false},
    {"OT1", &Switches::Opt1, true}, {"PON", &Switches::PowerOnOutput, false},
};

// Status word bits per phase.
constexpr int OVERLOAD_BITS[MAX_PHASES] = {1, 4, 2};
// Kept apart from the overload bits so that both conditions of a phase can be reported at once.
constexpr int CURRENT_LIMIT_BITS[MAX_PHASES] = {8, 16, 32};

// Model configuration commands: the rating each one writes.
struct RatingKey {
    const char* Key;
    double ModelConfig::*Field;
};
// Matched against the whole head, without a subsystem prefix. Writing a rating changes config_
// only; setpoints already stored keep their values.
const RatingKey RATING_KEYS[] = {
    {"SETPOWER", &ModelConfig::RatedPower},  {"SETVOLT", &ModelConfig::MaxVoltDc},
    {"SETVOLTAC", &ModelConfig::MaxVoltAc},  {"SETCURR", &ModelConfig::RatedCurrent},
    {"SETFREQ", &ModelConfig::MaxFrequency},
};

std::string Upper(std::string_view Text) {
    std::string Result(Text);
    // The cast matters: toupper is undefined for a negative char other than EOF, which bytes above
    // 127 become where char is signed.
    for (char& C : Result)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Result;
}

std::string_view Trim(std::string_view Text) {
    // Drops control characters along with blanks, so a stray carriage return does no harm. Without
    // the unsigned cast, bytes above 127 could turn negative and be trimmed too.
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
        Text.remove_suffix(1);
    return Text;
}

// "SOUR2:VOLTAC" with Root "SOUR" gives Phase 2 and Key "VOLTAC"; no digit
// gives Phase 0 (all phases, or phase 1 for measurements).
bool SplitSubsystem(const std::string& Head, const std::string& Root, int& Phase,
                    std::string& Key) {
    if (Head.compare(0, Root.size(), Root) != 0)
        return false;
    std::size_t Pos = Root.size();
    Phase = 0;
    // One digit at most: "SOUR12:CURR" fails below because a '2' stands where the colon must be.
    // Digits up to 9 pass here, so callers have to check the phase with PhaseExists or demand 0.
    if (Pos < Head.size() && Head[Pos] >= '1' && Head[Pos] <= '9') {
        Phase = Head[Pos] - '0';
        ++Pos;
    }
    // A bare root such as "OUTP" has no colon and is refused here, which is why the callers test
    // for that form separately. Phase may already have been changed when this returns false.
    if (Pos >= Head.size() || Head[Pos] != ':')
        return false;
    Key = Head.substr(Pos + 1);
    return true;
}

// "GAIN2" gives Phase 2; "GAIN" phase 0.
bool SplitIndexed(const std::string& Key, const std::string& Root, int& Index) {
    if (Key.compare(0, Root.size(), Root) != 0)
        return false;
    const std::string Rest = Key.substr(Root.size());
    if (Rest.empty()) {
        Index = 0;
        return true;
    }
    // "GAIN0" and "GAIN12" are both refused; Index is written only on success.
    if (Rest.size() == 1 && Rest[0] >= '1' && Rest[0] <= '9') {
        Index = Rest[0] - '0';
        return true;
    }
    return false;
}

// No value means neither on nor off, and the callers then refuse the line and leave the switch as
// it was. Letter case and surrounding blanks do not matter.
std::optional<bool> ParseSwitch(std::string_view Value) {
    const std::string Text = Upper(Trim(Value));
    if (Text == "1" || Text == "ON")
        return true;
    if (Text == "0" || Text == "OFF")
        return false;
    return std::nullopt;
}

const char* OnOff(bool On) {
    return On ? "1" : "0";
}

} // namespace

// Sequence steps write setpoints as the matching setting command would,
// clamped to the model's ranges.
class SourceModel::Target : public SequenceTarget {
public:
    explicit Target(SourceModel& Model) : model_(Model) {}
    double Get(const StepAction& Action) override {
        // Reads the live setpoints, so a step that follows a setting command sees its new value.
        const Setpoints& S = model_.settings_;
        return Action.Phase == 0 ? S.at(Action.Target) : S.at(Action.Target, Action.Phase);
    }
    void Set(const StepAction& Action, double Value) override {
        Setpoints& S = model_.settings_;
        // Out-of-range values are clamped here, whereas the same value in a setting command is
        // refused and reported. std::clamp requires Low not to exceed High.
        const Range R = SettingRange(Action.Target, model_.config_, S);
        Value = std::clamp(Value, R.Low, R.High);
        if (Action.Phase == 0)
            SetAllPhases(S, Action.Target, Value, model_.config_);
        else
            S.at(Action.Target, Action.Phase) = Value;
    }

private:
    SourceModel& model_;
};

SourceModel::SourceModel(ModelConfig Config, std::uint64_t Seed)
    : config_(std::move(Config)), noise_(Seed) {
    // Config has been moved from by now, so the defaults must be taken from config_. Filling the
    // memories as well means "*RCL" of one never saved gives the defaults.
    settings_ = DefaultSetpoints(config_);
    states_.fill(settings_);
}

std::optional<std::string> SourceModel::Handle(std::string_view Line) {
    // Keeps the line as received, before trimming and upper-casing, because the diagnostics report
    // it from deep inside the handlers.
    line_ = std::string(Line);
    Line = Trim(Line);
    // A blank line is neither answered nor counted as unknown.
    if (Line.empty())
        return std::nullopt;
    const std::size_t Comma = Line.find(',');
    const std::string Head = Upper(Trim(Line.substr(0, Comma)));
    std::optional<std::string> Answer;
    // A query has no comma and ends in '?'. "SOUR2:VOLTAC?" reaches Query as "SOUR2:VOLTAC", while
    // "SOUR2:VOLTAC,230" goes to Command with the value "230".
    if (Comma == std::string_view::npos && !Head.empty() && Head.back() == '?')
        Answer = Query(Head.substr(0, Head.size() - 1));
    else
        Command(Head, Comma == std::string_view::npos ? std::string_view() : Line.substr(Comma + 1),
                Comma != std::string_view::npos);
    // Comes after the line has taken effect, so a new setpoint or load shows in the held peaks at
    // once.
    UpdatePeaks();
    return Answer;
}

void SourceModel::Advance(std::chrono::milliseconds Step) {
    SetTime(std::chrono::milliseconds(now_) + Step);
}

void SourceModel::SetTime(std::chrono::milliseconds Now) {
    // An earlier time is ignored; an equal time still passes through the steps below.
    if (Now.count() < now_)
        return;
    now_ = Now.count();
    // The target lives only for this call, so the runner is given a new one each time and must not
    // keep a reference to it.
    Target T(*this);
    runner_.Advance(now_, T);
    // A single play begun at 500 ms ends with the first clock move to 1500 ms or later. A looping
    // wave goes on until it is stopped, reset or replaced.
    if (wave_.Playing && !wave_.Loop && now_ - wave_.StartedMs >= WAVE_ONCE_MS)
        wave_.Playing = false;
    // Follows the runner, so the peaks are taken from the setpoints it has just left.
    UpdatePeaks();
}

// Phase must be 1 to 3, since it indexes load_ directly; 0 for "all phases" is not allowed here.
PhaseReading SourceModel::Reading(int Phase) const {
    PhaseOutput Out;
    Out.VoltAc = settings_.at(Quantity::VoltAc, Phase);
    Out.VoltDc = settings_.at(Quantity::VoltDc, Phase);
    // The lower of the phase's own setting and the common maximum applies: 10 A set with a maximum
    // of 6 A limits at 6 A.
    Out.CurrentLimit =
        std::min(settings_.at(Quantity::Current, Phase), settings_.at(Quantity::CurrentMax));
    Out.PowerMax = settings_.at(Quantity::PowerMax);
    Out.LoadOhms = load_[Phase - 1];
    Out.On = switches_.Output;
    return MeasurePhase(Out);
}

int SourceModel::StatusWord() const {
    int Word = 0;
    // Only configured phases contribute. Overload on phase 2 (4) together with current limiting on
    // phase 3 (32) gives 36.
    for (int P = 1; P <= config_.Phases(); ++P) {
        const PhaseReading R = Reading(P);
        if (R.Overload)
            Word |= OVERLOAD_BITS[P - 1];
        if (R.CurrentLimited)
            Word |= CURRENT_LIMIT_BITS[P - 1];
    }
    return Word;
}

void SourceModel::UpdatePeaks() {
    // Peaks only grow here; "SOUR:CURRCLR" is what lowers them. The loop covers MAX_PHASES, not
    // just the configured ones.
    for (int P = 1; P <= MAX_PHASES; ++P)
        heldPeak_[P - 1] = std::max(heldPeak_[P - 1], Reading(P).PeakCurrent);
}

void SourceModel::Unknown(std::string_view Line) {
    ++unknown_;
    if (report_)
        report_("unknown: " + std::string(Line));
}

void SourceModel::Rejected(std::string_view Line) {
    ++rejected_;
    if (report_)
        report_("rejected: " + std::string(Line));
}

// Expects the head without its '?'. Exact heads are tried first, then the subsystems; in the WAVE
// branch Phase is first the subsystem's number, which must be 0, and is then reused for the index
// after GAIN.
std::optional<std::string> SourceModel::Query(const std::string& Head) {
    int Phase = 0;
    std::string Key;
    std::optional<std::string> Answer;
    if (Head == "*IDN")
        Answer =
            config_.Maker + "," + config_.Model + "," + config_.Serial + "," + config_.Revision;
    else if (Head == "*OPT")
        Answer = config_.OptionList();
    else if (Head == "*TEZ")
        Answer = std::to_string(StatusWord());
    else if (Head == "SEQ:STAT")
        Answer = OnOff(runner_.Running());
    else if (Head == "SYST:LOCK")
        Answer = OnOff(switches_.KeyLock);
    else if (Head == "WAVE:STAT")
        Answer = OnOff(wave_.Playing);
    else if (SplitSubsystem(Head, "WAVE", Phase, Key) && Phase == 0 &&
             SplitIndexed(Key, "GAIN", Phase) && PhaseExists(Phase))
        Answer = FormatOneDecimal(Phase == 0 ? settings_.at(Quantity::Gain)
                                             : settings_.at(Quantity::Gain, Phase));
    else if (SplitSubsystem(Head, "MEAS", Phase, Key))
        Answer = MeasureQuery(Phase, Key);
    else if (SplitSubsystem(Head, "SOUR", Phase, Key))
        Answer = SourceQuery(Phase, Key);
    else if (Head == "OUTP")
        Answer = SwitchQuery("");
    else if (SplitSubsystem(Head, "OUTP", Phase, Key) && Phase == 0)
        Answer = SwitchQuery(Key);
    // Collects the failures of all branches, so the helpers just return no value and must not
    // report the line themselves.
    if (!Answer)
        Unknown(line_);
    return Answer;
}

std::optional<std::string> SourceModel::MeasureQuery(int Phase, const std::string& Key) {
    if (!PhaseExists(Phase))
        return std::nullopt;
    // Measurements without a number mean phase 1, so "MEAS:VOLT?" and "MEAS1:VOLT?" read the same
    // phase.
    const int P = Phase == 0 ? 1 : Phase;
    for (const MeasureKey& M : MEASURE_KEYS) {
        if (Key != M.Key)
            continue;
        // Field must be tested before use, as the held peak has no member in PhaseReading and
        // comes from heldPeak_.
        const double Value = M.Field ? Reading(P).*M.Field : heldPeak_[P - 1];
        return WithUnit(M.Format, M.Noisy ? noise_.Apply(Value, MEASURE_NOISE) : Value);
    }
    return std::nullopt;
}

std::optional<std::string> SourceModel::SourceQuery(int Phase, const std::string& Key) {
    if (!PhaseExists(Phase))
        return std::nullopt;
    // Without the range option this falls through to the table, finds no match and ends as an
    // unknown line.
    if (Key == "CURRRNG" && Phase == 0 && config_.CurrentRange)
        return OnOff(settings_.HighCurrentRange);
    for (const SourceKey& S : SOURCE_KEYS) {
        if (Key != S.Key)
            continue;
        // A common quantity cannot be asked for by phase, not even on a phase that exists.
        if (Phase != 0 && !IsPerPhase(S.Target))
            return std::nullopt;
        return WithUnit(S.Format,
                        Phase == 0 ? settings_.at(S.Target) : settings_.at(S.Target, Phase));
    }
    return std::nullopt;
}

std::optional<std::string> SourceModel::SwitchQuery(const std::string& Key) {
    for (const SwitchKey& S : SWITCH_KEYS) {
        if (Key != S.Key)
            continue;
        if (S.NeedsOt1 && !config_.HasOt1())
            return std::nullopt;
        return OnOff(switches_.*S.Field);
    }
    return std::nullopt;
}

// Tries the subsystems in turn and leaves everything else to ConfigCommand. Known stays true for a
// refused value, so a line is counted as unknown or as rejected but not both.
void SourceModel::Command(const std::string& Head, std::string_view Value, bool HasValue) {
    int Phase = 0;
    std::string Key;
    bool Known = false;
    if (SplitSubsystem(Head, "SOUR", Phase, Key))
        Known = SourceSetting(Phase, Key, Value);
    else if (Head == "OUTP")
        Known = SwitchCommand("", Value);
    else if (SplitSubsystem(Head, "OUTP", Phase, Key) && Phase == 0)
        Known = SwitchCommand(Key, Value);
    else if (SplitSubsystem(Head, "WAVE", Phase, Key) && Phase == 0)
        Known = WaveCommand(Key, Value, HasValue);
    else if (SplitSubsystem(Head, "SEQ", Phase, Key) && Phase == 0)
        Known = SequenceCommand(Key, Value, HasValue);
    else if (Head == "SYST:RWL" || Head == "SYST:LOC") {
        switches_.KeyLock = Head == "SYST:RWL";
        Known = true;
    } else
        Known = ConfigCommand(Head, Value);
    if (!Known)
        Unknown(line_);
}

// Returns true even when it refuses, because the key was recognised; the refusal itself is
// reported here. Both limits are allowed values, and a refused one leaves the setpoint untouched.
bool SourceModel::Set(Quantity Q, int Phase, std::string_view Value) {
    const auto Number = ParseDecimal(Value);
    // Worked out for each call, as it depends on the present configuration and settings.
    const Range R = SettingRange(Q, config_, settings_);
    if (!Number || *Number < R.Low || *Number > R.High) {
        Rejected(line_);
        return true;
    }
    if (Phase == 0)
        SetAllPhases(settings_, Q, *Number, config_);
    else
        settings_.at(Q, Phase) = *Number;
    return true;
}

bool SourceModel::SourceSetting(int Phase, const std::string& Key, std::string_view Value) {
    if (!PhaseExists(Phase))
        return false;
    if (Key == "CURRCLR" && Phase == 0) {
        // The peaks do not stay at zero: Handle updates them straight afterwards, so holding
        // restarts from the present peak current.
        heldPeak_.fill(0.0);
        return true;
    }
    if (Key == "CURRRNG" && Phase == 0 && config_.CurrentRange) {
        const auto On = ParseSwitch(Value);
        if (On)
            settings_.HighCurrentRange = *On;
        else
            Rejected(line_);
        return true;
    }
    for (const SourceKey& S : SOURCE_KEYS) {
        if (Key != S.Key)
            continue;
        if (Phase != 0 && !IsPerPhase(S.Target))
            return false;
        return Set(S.Target, Phase, Value);
    }
    return false;
}

bool SourceModel::SwitchCommand(const std::string& Key, std::string_view Value) {
    for (const SwitchKey& S : SWITCH_KEYS) {
        if (Key != S.Key)
            continue;
        // Checked before the value, so a missing option makes the line unknown whatever value it
        // carries.
        if (S.NeedsOt1 && !config_.HasOt1())
            return false;
        const auto On = ParseSwitch(Value);
        if (On)
            switches_.*S.Field = *On;
        else
            Rejected(line_);
        return true;
    }
    return false;
}

bool SourceModel::WaveCommand(const std::string& Key, std::string_view Value, bool HasValue) {
    int Phase = 0;
    if (Key == "STOP") {
        wave_.Playing = false;
        return true;
    }
    if (Key == "ONCE" || Key == "LOOP") {
        const auto Number = ParseInteger(Value);
        // Wave numbers 0 to 99 are accepted. A refused line leaves the present play running.
        if (!HasValue || !Number || *Number < 0 || *Number > 99) {
            Rejected(line_);
            return true;
        }
        // Replaces the whole player, so a second command during a play restarts its time at now_.
        wave_ = WavePlayer{true, Key == "LOOP", static_cast<int>(*Number), now_};
        return true;
    }
    if (SplitIndexed(Key, "GAIN", Phase) && PhaseExists(Phase))
        return Set(Quantity::Gain, Phase, Value);
    return false;
}

bool SourceModel::SequenceCommand(const std::string& Key, std::string_view Value, bool HasValue) {
    // Reports the line and returns true, which lets a branch refuse and leave in one statement
    // without the line also counting as unknown.
    const auto Refuse = [this] {
        Rejected(line_);
        return true;
    };
    const auto Memory = [&]() -> std::optional<int> {
        const auto N = ParseInteger(Value);
        if (!N || *N < 0 || *N >= SEQUENCE_MEMORIES)
            return std::nullopt;
        return static_cast<int>(*N);
    };
    if (Key == "STOP") {
        runner_.Stop();
        return true;
    }
    if (Key == "TIME") {
        const auto Ms = ParseStepTime(Value);
        if (!Ms)
            return Refuse();
        // Pending values are not cleared when a step is committed, so a value sent once carries
        // over to later steps until it is sent again.
        pending_.TimeMs = *Ms;
        return true;
    }
    // Picks the pending member for VAL1 to VAL3, or null for any other key. The values are not
    // range-checked here; clamping happens when a step is written to the setpoints.
    double PendingStep::*const Field = Key == "VAL1"   ? &PendingStep::Value1
                                       : Key == "VAL2" ? &PendingStep::Value2
                                       : Key == "VAL3" ? &PendingStep::Frequency
                                                       : nullptr;
    if (Field) {
        const auto Number = ParseDecimal(Value);
        if (!Number)
            return Refuse();
        pending_.*Field = *Number;
        return true;
    }
    if (Key == "NEW" || Key == "SET") {
        const auto Code = ParseInteger(Value);
        // All checks come before any change, so a refused NEW leaves the old program in place and
        // running. SET can add the 50th step but not a 51st.
        if (!Code || !IsKnownCode(static_cast<int>(*Code)) ||
            (Key == "SET" && sequence_.Steps.size() >= 50))
            return Refuse();
        // NEW replaces the program, repeat count included, and then falls into the same commit as
        // SET, so its own line already adds the first step.
        if (Key == "NEW") {
            runner_.Stop();
            sequence_ = SequenceProgram();
        }
        sequence_.Steps.push_back(SequenceStep{static_cast<int>(*Code), pending_.TimeMs,
                                               pending_.Value1, pending_.Value2,
                                               pending_.Frequency});
        return true;
    }
    // "SEQ:GO,3" stores the count 3 and starts; a later "SEQ:GO" without a value uses the stored 3
    // again. The count stays stored even if the start is refused.
    if (Key == "CNT" || Key == "GO") {
        if (HasValue) {
            const auto Count = ParseInteger(Value);
            if (!Count || *Count < 0)
                return Refuse();
            sequence_.Count = *Count;
        }
        if (Key == "GO") {
            Target T(*this);
            if (!runner_.Start(sequence_, sequence_.Count, now_, T))
                return Refuse();
        }
        return true;
    }
    if (Key == "STORE" || Key == "LOAD") {
        const auto N = Memory();
        if (!N)
            return Refuse();
        if (Key == "STORE") {
            // Stores a copy, so later changes to the working program do not reach the memory.
            storedSequences_[*N] = sequence_;
            return true;
        }
        const auto Found = storedSequences_.find(*N);
        // A memory that was never stored is refused, and since the runner is stopped only after
        // this check, a running sequence goes on.
        if (Found == storedSequences_.end())
            return Refuse();
        runner_.Stop();
        sequence_ = Found->second;
        return true;
    }
    return false;
}

bool SourceModel::ConfigCommand(const std::string& Head, std::string_view Value) {
    const auto Refuse = [this] {
        Rejected(line_);
        return true;
    };
    if (Head == "*SAV" || Head == "*RCL") {
        const auto N = ParseInteger(Value);
        if (!N || *N < 0 || *N >= STATE_MEMORIES)
            return Refuse();
        // Only setpoints are saved and recalled; switches, wave, sequence and configuration stay
        // as they are.
        if (Head == "*SAV")
            states_[*N] = settings_;
        else
            settings_ = states_[*N];
        return true;
    }
    if (Head == "*RST") {
        // Resets setpoints and stops what is active, but keeps the working program, the stored
        // sequences, the state memories and the other switches.
        settings_ = DefaultSetpoints(config_);
        switches_.Output = false;
        wave_.Playing = false;
        runner_.Stop();
        return true;
    }
    for (const RatingKey& R : RATING_KEYS) {
        if (Head != R.Key)
            continue;
        const auto Number = ParseDecimal(Value);
        // Zero and negative ratings are refused.
        if (!Number || *Number <= 0.0)
            return Refuse();
        config_.*R.Field = *Number;
        return true;
    }
    if (Head == "SETOPT") {
        const auto Code = ParseInteger(Value);
        if (!Code || (*Code != 0 && *Code != 1 && *Code != 4 && *Code != 5))
            return Refuse();
        config_.HardwareOption = static_cast<int>(*Code);
        // Once the option is gone its switch can no longer be reached by a command, so it is
        // turned off here rather than left on.
        if (!config_.HasOt1())
            switches_.Opt1 = false;
        return true;
    }
    if (Head == "SETMOD") {
        const std::string_view Name = Trim(Value);
        // "*IDN?" joins its fields with commas, so a comma in the name would shift the fields
        // after it. The value is not upper-cased, so the name keeps its letter case.
        if (Name.empty() || Name.find(',') != std::string_view::npos)
            return Refuse();
        config_.Model = std::string(Name);
        return true;
    }
    if (Head == "EEPRESET") {
        // Unlike "*RST" this also clears the state memories and stored sequences, but it does not
        // touch the output, a playing wave or a running sequence.
        settings_ = DefaultSetpoints(config_);
        states_.fill(settings_);
        storedSequences_.clear();
        return true;
    }
    if (Head == "DFLT") {
        // "dflt,0," : the defaults; the number selects the set of defaults.
        const std::string_view First = Value.substr(0, Value.find(','));
        // From "0," the part before the comma is "0"; with no second comma the whole value is
        // taken, so "dflt,0" is accepted as well.
        if (!ParseInteger(First))
            return Refuse();
        settings_ = DefaultSetpoints(config_);
        return true;
    }
    return false;
}

} // namespace tezsim
