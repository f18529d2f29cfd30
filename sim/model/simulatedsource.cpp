/*
 * Interprets the source's command lines against one set of setpoints, switches and ratings.
 * handle() cuts a line at its first comma: a head ending in "?" with no comma goes to query(),
 * anything else to command(), and both try the subsystems in turn. The command handlers return
 * whether the command was recognised, so a bad value counts as rejected and an unrecognised
 * command as unknown. setTime() moves a running sequence along the model clock through Target,
 * which writes the same settings_ as the commands. Readings are computed from these settings on
 * demand, while the peak current is held between calls.
 */
#include "simulatedsource.h"

#include "numberformat.h"

#include <algorithm>
#include <cctype>

namespace tezsim {
namespace {

enum class Unit { Volt, Ampere, Watt, VoltAmpere, Hertz, Second, Plain, Degrees, Percent };

// formatCurrent() picks its own unit, so 0.05 A goes out in mA and 3 A in A. Degrees and percent
// go out as bare numbers with one decimal.
std::string withUnit(Unit u, double value) {
    switch (u) {
    case Unit::Volt:
        return formatFive(value) + "V";
    case Unit::Ampere:
        return formatCurrent(value);
    case Unit::Watt:
        return formatFive(value) + "W";
    case Unit::VoltAmpere:
        return formatFive(value) + "VA";
    case Unit::Hertz:
        return formatFive(value) + "Hz";
    case Unit::Second:
        return formatFive(value) + "s";
    case Unit::Plain:
        return formatFive(value);
    case Unit::Degrees:
    case Unit::Percent:
        return formatOneDecimal(value);
    }
    return formatFive(value);
}

// "meas:<key>?", "meas2:<key>?", "meas3:<key>?"
struct MeasureKey {
    const char* key;
    double PhaseReading::*field; // nullptr: the held peak current
    Unit format;
    // A noisy value takes the next number from noise_ at each query, so repeatable readings need
    // the same order of queries as well as the same seed.
    bool noisy;
};
const MeasureKey MEASURE_KEYS[] = {
    {"VOLT", &PhaseReading::volt, Unit::Volt, true},
    {"CURR", &PhaseReading::current, Unit::Ampere, true},
    {"POW", &PhaseReading::power, Unit::Watt, true},
    {"VA", &PhaseReading::apparent, Unit::VoltAmpere, true},
    {"CURRP", nullptr, Unit::Ampere, true},
    {"PFACT", &PhaseReading::powerFactor, Unit::Plain, false},
    {"CFACT", &PhaseReading::crestFactor, Unit::Plain, false},
    {"REVPOW", &PhaseReading::reversePower, Unit::Watt, false},
};
// 230 V is off by at most 230 * 5e-4 = 0.115 V before formatting.
constexpr double MEASURE_NOISE = 5e-4; // relative

// "SOUR[n]:<key>,<value>" and "SOUR[n]:<key>?"
struct SourceKey {
    const char* key;
    Quantity target;
    Unit format;
};
// Setting and query share this table, so a new row makes its key both writable and readable. Keys
// are compared whole, so "CURR" does not catch "CURRMAX" and the row order does not matter.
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
    const char* key;
    bool Switches::*field;
    bool needsOt1;
};
// The empty key is what a bare "OUTP" is looked up by; "OUTP:STAT" reaches the same switch.
const SwitchKey SWITCH_KEYS[] = {
    {"", &Switches::output, false}, {"STAT", &Switches::output, false},
    {"AUX", &Switches::aux, false}, {"PHASON", &Switches::phaseOn, false},
    {"OT1", &Switches::opt1, true}, {"PON", &Switches::powerOnOutput, false},
};

// Status word bits per phase.
constexpr int OVERLOAD_BITS[MAX_PHASES] = {1, 4, 2};
constexpr int CURRENT_LIMIT_BITS[MAX_PHASES] = {8, 16, 32};

// Model configuration commands: the rating each one writes.
struct RatingKey {
    const char* key;
    double ModelConfig::*field;
};
const RatingKey RATING_KEYS[] = {
    {"SETPOWER", &ModelConfig::ratedPower},  {"SETVOLT", &ModelConfig::maxVoltDc},
    {"SETVOLTAC", &ModelConfig::maxVoltAc},  {"SETCURR", &ModelConfig::ratedCurrent},
    {"SETFREQ", &ModelConfig::maxFrequency},
};

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Control characters such as tab and CR go along with the blanks. The cast keeps bytes from 0x80
// up, which would be negative as signed chars, from being trimmed. The result is a view into the
// caller's text and is valid only as long as that text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// "SOUR2:VOLTAC" with Root "SOUR" gives Phase 2 and Key "VOLTAC"; no digit
// gives Phase 0 (all phases, or phase 1 for measurements).
bool splitSubsystem(const std::string& head, const std::string& root, int& phase,
                    std::string& key) {
    if (head.compare(0, root.size(), root) != 0)
        return false;
    std::size_t pos = root.size();
    phase = 0;
    // One digit at most: "SOUR22:VOLTAC" fails because the second 2 is not a colon. Digits above 3
    // pass here and are left to the caller to refuse. Phase may already be changed when the result
    // is false.
    if (pos < head.size() && head[pos] >= '1' && head[pos] <= '9') {
        phase = head[pos] - '0';
        ++pos;
    }
    if (pos >= head.size() || head[pos] != ':')
        return false;
    key = head.substr(pos + 1);
    return true;
}

// "GAIN2" gives Phase 2; "GAIN" phase 0.
bool splitIndexed(const std::string& key, const std::string& root, int& index) {
    if (key.compare(0, root.size(), root) != 0)
        return false;
    const std::string rest = key.substr(root.size());
    if (rest.empty()) {
        index = 0;
        return true;
    }
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9') {
        index = rest[0] - '0';
        return true;
    }
    return false;
}

// Empty means the text is no switch value. Callers test for that first, since an optional holding
// false still counts as true in a condition.
std::optional<bool> parseSwitch(std::string_view value) {
    const std::string text = upper(trim(value));
    if (text == "1" || text == "ON")
        return true;
    if (text == "0" || text == "OFF")
        return false;
    return std::nullopt;
}

const char* onOff(bool on) {
    return on ? "1" : "0";
}

} // namespace

// Sequence steps write setpoints as the matching setting command would,
// clamped to the model's ranges.
class SimulatedSource::Target : public SequenceTarget {
public:
    explicit Target(SimulatedSource& model) : model_(model) {}
    double get(const StepAction& action) override {
        const Setpoints& s = model_.settings_;
        return action.phase == 0 ? s.at(action.target) : s.at(action.target, action.phase);
    }
    // Unlike a setting command, which is rejected when out of range, a step's value is pulled to
    // the nearest limit and the run goes on. Phase 0 goes through setAllPhases() so that the phase
    // angles keep their offsets.
    void set(const StepAction& action, double value) override {
        Setpoints& s = model_.settings_;
        const Range r = settingRange(action.target, model_.config_, s);
        value = std::clamp(value, r.low, r.high);
        if (action.phase == 0)
            setAllPhases(s, action.target, value, model_.config_);
        else
            s.at(action.target, action.phase) = value;
    }

private:
    SimulatedSource& model_;
};

SimulatedSource::SimulatedSource(ModelConfig config, std::uint64_t seed)
    : config_(std::move(config)), noise_(seed) {
    settings_ = defaultSetpoints(config_);
    // Every memory starts with the factory setpoints, so "*RCL," from one never saved gives a
    // valid state. settings_ has to be filled first.
    states_.fill(settings_);
}

std::optional<std::string> SimulatedSource::handle(std::string_view line) {
    // Kept untrimmed and in its original case, because unknown() and rejected() report the line as
    // it came in from deep inside the handlers.
    line_ = std::string(line);
    line = trim(line);
    if (line.empty())
        return std::nullopt;
    // Only the first comma separates, so the value may hold more of them, as in "dflt,0,". The
    // head is upper-cased but the value is not, which keeps the case of a model name.
    const std::size_t comma = line.find(',');
    const std::string head = upper(trim(line.substr(0, comma)));
    std::optional<std::string> answer;
    if (comma == std::string_view::npos && !head.empty() && head.back() == '?')
        answer = query(head.substr(0, head.size() - 1));
    else
        command(head, comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1),
                comma != std::string_view::npos);
    // The line may have changed the setpoints or the output, so the peaks are taken again after it
    // has been carried out.
    updatePeaks();
    return answer;
}

void SimulatedSource::advance(std::chrono::milliseconds step) {
    setTime(std::chrono::milliseconds(now_) + step);
}

void SimulatedSource::setTime(std::chrono::milliseconds now) {
    // The clock never runs backwards: an earlier time is ignored, and so is a negative step given
    // to advance().
    if (now.count() < now_)
        return;
    now_ = now.count();
    Target t(*this);
    // The run moves before the peaks are taken, so that they see the setpoints valid at now_. They
    // are taken once per call, at the time reached.
    runner_.advance(now_, t);
    if (wave_.playing && !wave_.loop && now_ - wave_.startedMs >= WAVE_ONCE_MS)
        wave_.playing = false;
    updatePeaks();
}

// Phase must be 1 to 3, as it indexes the arrays directly. Voltages and current setpoint belong to
// the phase, while the upper current bound, the power limit and the output switch are shared by
// all phases.
PhaseReading SimulatedSource::reading(int phase) const {
    PhaseOutput out;
    out.voltAc = settings_.at(Quantity::VoltAc, phase);
    out.voltDc = settings_.at(Quantity::VoltDc, phase);
    out.currentLimit =
        std::min(settings_.at(Quantity::Current, phase), settings_.at(Quantity::CurrentMax));
    out.powerMax = settings_.at(Quantity::PowerMax);
    out.loadOhms = load_[phase - 1];
    out.on = switches_.output;
    return measurePhase(out);
}

// Each phase adds its own bits: an overload on phase 2 and a current limit on phase 3 give 4 | 32
// = 36. The overload bits do not follow the phase order (phase 2 is 4, phase 3 is 2), hence the
// tables. Phases the model lacks are skipped.
int SimulatedSource::statusWord() const {
    int word = 0;
    for (int p = 1; p <= config_.phases(); ++p) {
        const PhaseReading r = reading(p);
        if (r.overload)
            word |= OVERLOAD_BITS[p - 1];
        if (r.currentLimited)
            word |= CURRENT_LIMIT_BITS[p - 1];
    }
    return word;
}

// The peaks only grow here; "SOUR:CURRCLR" is what lowers them.
void SimulatedSource::updatePeaks() {
    for (int p = 1; p <= MAX_PHASES; ++p)
        heldPeak_[p - 1] = std::max(heldPeak_[p - 1], reading(p).peakCurrent);
}

void SimulatedSource::unknown(std::string_view line) {
    ++unknown_;
    if (report_)
        report_("unknown: " + std::string(line));
}

void SimulatedSource::rejected(std::string_view line) {
    ++rejected_;
    if (report_)
        report_("rejected: " + std::string(line));
}

// Exact heads are tried before the split ones. For "WAVE:GAIN2" splitSubsystem() yields phase 0
// and key "GAIN2", then splitIndexed() overwrites phase with 2, so the order of these conditions
// matters.
std::optional<std::string> SimulatedSource::query(const std::string& head) {
    int phase = 0;
    std::string key;
    std::optional<std::string> answer;
    if (head == "*IDN")
        answer =
            config_.maker + "," + config_.model + "," + config_.serial + "," + config_.revision;
    else if (head == "*OPT")
        answer = config_.optionList();
    else if (head == "*TEZ")
        answer = std::to_string(statusWord());
    else if (head == "SEQ:STAT")
        answer = onOff(runner_.running());
    else if (head == "SYST:LOCK")
        answer = onOff(switches_.keyLock);
    else if (head == "WAVE:STAT")
        answer = onOff(wave_.playing);
    else if (splitSubsystem(head, "WAVE", phase, key) && phase == 0 &&
             splitIndexed(key, "GAIN", phase) && phaseExists(phase))
        answer = formatOneDecimal(phase == 0 ? settings_.at(Quantity::Gain)
                                             : settings_.at(Quantity::Gain, phase));
    else if (splitSubsystem(head, "MEAS", phase, key))
        answer = measureQuery(phase, key);
    else if (splitSubsystem(head, "SOUR", phase, key))
        answer = sourceQuery(phase, key);
    else if (head == "OUTP")
        answer = switchQuery("");
    else if (splitSubsystem(head, "OUTP", phase, key) && phase == 0)
        answer = switchQuery(key);
    // The helpers return nothing for a bad phase, key or missing option, so all of these are
    // counted as unknown in this one place.
    if (!answer)
        unknown(line_);
    return answer;
}

std::optional<std::string> SimulatedSource::measureQuery(int phase, const std::string& key) {
    if (!phaseExists(phase))
        return std::nullopt;
    const int p = phase == 0 ? 1 : phase;
    for (const MeasureKey& m : MEASURE_KEYS) {
        if (key != m.key)
            continue;
        // The held peak covers everything since the last clear, while the other fields are worked
        // out from the present setpoints.
        const double value = m.field ? reading(p).*m.field : heldPeak_[p - 1];
        return withUnit(m.format, m.noisy ? noise_.apply(value, MEASURE_NOISE) : value);
    }
    return std::nullopt;
}

std::optional<std::string> SimulatedSource::sourceQuery(int phase, const std::string& key) {
    if (!phaseExists(phase))
        return std::nullopt;
    // Without the range option the key falls through to the table, is not found there and ends as
    // unknown.
    if (key == "CURRRNG" && phase == 0 && config_.currentRange)
        return onOff(settings_.highCurrentRange);
    for (const SourceKey& s : SOURCE_KEYS) {
        if (key != s.key)
            continue;
        // A phase number on a quantity that has no per-phase values is refused instead of being
        // answered with the all-phase value.
        if (phase != 0 && !isPerPhase(s.target))
            return std::nullopt;
        return withUnit(s.format,
                        phase == 0 ? settings_.at(s.target) : settings_.at(s.target, phase));
    }
    return std::nullopt;
}

std::optional<std::string> SimulatedSource::switchQuery(const std::string& key) {
    for (const SwitchKey& s : SWITCH_KEYS) {
        if (key != s.key)
            continue;
        if (s.needsOt1 && !config_.hasOt1())
            return std::nullopt;
        return onOff(switches_.*s.field);
    }
    return std::nullopt;
}

// Once a subsystem's root and phase fit, its handler decides alone: a false from it means unknown,
// with no further branch tried. Heads that fit no subsystem, such as "*RST" or "SETVOLT", end in
// configCommand().
void SimulatedSource::command(const std::string& head, std::string_view value, bool hasValue) {
    int phase = 0;
    std::string key;
    bool known = false;
    if (splitSubsystem(head, "SOUR", phase, key))
        known = sourceSetting(phase, key, value);
    else if (head == "OUTP")
        known = switchCommand("", value);
    else if (splitSubsystem(head, "OUTP", phase, key) && phase == 0)
        known = switchCommand(key, value);
    else if (splitSubsystem(head, "WAVE", phase, key) && phase == 0)
        known = waveCommand(key, value, hasValue);
    else if (splitSubsystem(head, "SEQ", phase, key) && phase == 0)
        known = sequenceCommand(key, value, hasValue);
    else if (head == "SYST:RWL" || head == "SYST:LOC") {
        switches_.keyLock = head == "SYST:RWL";
        known = true;
    } else
        known = configCommand(head, value);
    if (!known)
        unknown(line_);
}

// Returns true even for a bad value, because the command itself was recognised; false would make
// command() count the line a second time, as unknown. A refused value leaves the setpoint as it
// was.
bool SimulatedSource::set(Quantity q, int phase, std::string_view value) {
    const auto number = parseDecimal(value);
    const Range r = settingRange(q, config_, settings_);
    if (!number || *number < r.low || *number > r.high) {
        rejected(line_);
        return true;
    }
    if (phase == 0)
        setAllPhases(settings_, q, *number, config_);
    else
        settings_.at(q, phase) = *number;
    return true;
}

bool SimulatedSource::sourceSetting(int phase, const std::string& key, std::string_view value) {
    if (!phaseExists(phase))
        return false;
    if (key == "CURRCLR" && phase == 0) {
        // handle() takes the peaks again after this line, so with a load drawing current the held
        // value restarts from the present peak and not from zero.
        heldPeak_.fill(0.0);
        return true;
    }
    if (key == "CURRRNG" && phase == 0 && config_.currentRange) {
        const auto on = parseSwitch(value);
        if (on)
            settings_.highCurrentRange = *on;
        else
            rejected(line_);
        return true;
    }
    for (const SourceKey& s : SOURCE_KEYS) {
        if (key != s.key)
            continue;
        if (phase != 0 && !isPerPhase(s.target))
            return false;
        return set(s.target, phase, value);
    }
    return false;
}

bool SimulatedSource::switchCommand(const std::string& key, std::string_view value) {
    for (const SwitchKey& s : SWITCH_KEYS) {
        if (key != s.key)
            continue;
        if (s.needsOt1 && !config_.hasOt1())
            return false;
        // Checked after the option, so that "OUTP:OT1" on a model without it is unknown whatever
        // its value.
        const auto on = parseSwitch(value);
        if (on)
            switches_.*s.field = *on;
        else
            rejected(line_);
        return true;
    }
    return false;
}

bool SimulatedSource::waveCommand(const std::string& key, std::string_view value, bool hasValue) {
    int phase = 0;
    if (key == "STOP") {
        wave_.playing = false;
        return true;
    }
    if (key == "ONCE" || key == "LOOP") {
        const auto number = parseInteger(value);
        if (!hasValue || !number || *number < 0 || *number > 99) {
            rejected(line_);
            return true;
        }
        // Replaces the whole player state, so a wave already playing is restarted with its start
        // time at now_, from which setTime() measures the end of a single play.
        wave_ = WavePlayer{true, key == "LOOP", static_cast<int>(*number), now_};
        return true;
    }
    // The gain is stored with the setpoints, so it gets the same range check and is saved and
    // recalled with them.
    if (splitIndexed(key, "GAIN", phase) && phaseExists(phase))
        return set(Quantity::Gain, phase, value);
    return false;
}

bool SimulatedSource::sequenceCommand(const std::string& key, std::string_view value,
                                      bool hasValue) {
    const auto refuse = [this] {
        rejected(line_);
        return true;
    };
    const auto memory = [&]() -> std::optional<int> {
        const auto n = parseInteger(value);
        if (!n || *n < 0 || *n >= SEQUENCE_MEMORIES)
            return std::nullopt;
        return static_cast<int>(*n);
    };
    if (key == "STOP") {
        runner_.stop();
        return true;
    }
    if (key == "TIME") {
        const auto ms = parseStepTime(value);
        if (!ms)
            return refuse();
        // Time and values are collected in pending_ until "NEW" or "SET" copies them into a step.
        // They are not cleared afterwards, so the next step inherits whatever is not sent again.
        pending_.timeMs = *ms;
        return true;
    }
    // Picks the pending field by key, so that the three value commands share one parse and one
    // refusal; a null pointer means another command.
    double PendingStep::*const field = key == "VAL1"   ? &PendingStep::value1
                                       : key == "VAL2" ? &PendingStep::value2
                                       : key == "VAL3" ? &PendingStep::frequency
                                                       : nullptr;
    if (field) {
        const auto number = parseDecimal(value);
        if (!number)
            return refuse();
        pending_.*field = *number;
        return true;
    }
    if (key == "NEW" || key == "SET") {
        const auto code = parseInteger(value);
        // All checks come before any change, so a refused "NEW" leaves the old program and its run
        // alone. The limit of 50 steps concerns "SET" alone, since "NEW" starts again with a
        // single step.
        if (!code || !isKnownCode(static_cast<int>(*code)) ||
            (key == "SET" && sequence_.steps.size() >= 50))
            return refuse();
        if (key == "NEW") {
            runner_.stop();
            // This also puts the pass count back to 1, so "SEQ:CNT" has to follow "NEW" to have an
            // effect.
            sequence_ = SequenceProgram();
        }
        sequence_.steps.push_back(SequenceStep{static_cast<int>(*code), pending_.timeMs,
                                               pending_.value1, pending_.value2,
                                               pending_.frequency});
        return true;
    }
    if (key == "CNT" || key == "GO") {
        if (hasValue) {
            const auto count = parseInteger(value);
            if (!count || *count < 0)
                return refuse();
            // The count stays with the program: after "SEQ:GO,3" a plain "SEQ:GO" runs three
            // passes again. 0 is allowed and runs until stopped.
            sequence_.count = *count;
        }
        if (key == "GO") {
            Target t(*this);
            // Refused when the program has no steps. The first step is applied at once, so its
            // setpoints are in place before handle() takes the peaks.
            if (!runner_.start(sequence_, sequence_.count, now_, t))
                return refuse();
        }
        return true;
    }
    if (key == "STORE" || key == "LOAD") {
        const auto n = memory();
        if (!n)
            return refuse();
        if (key == "STORE") {
            // The pass count is stored along with the steps and comes back with "LOAD".
            storedSequences_[*n] = sequence_;
            return true;
        }
        const auto found = storedSequences_.find(*n);
        // Loading a memory that was never stored is refused before the run is stopped, so the
        // current program survives.
        if (found == storedSequences_.end())
            return refuse();
        runner_.stop();
        sequence_ = found->second;
        return true;
    }
    return false;
}

bool SimulatedSource::configCommand(const std::string& head, std::string_view value) {
    const auto refuse = [this] {
        rejected(line_);
        return true;
    };
    if (head == "*SAV" || head == "*RCL") {
        const auto n = parseInteger(value);
        if (!n || *n < 0 || *n >= STATE_MEMORIES)
            return refuse();
        // Just the setpoints are saved and recalled; switches, ratings and sequences stay as they
        // are.
        if (head == "*SAV")
            states_[*n] = settings_;
        else
            settings_ = states_[*n];
        return true;
    }
    // Resets what is active now. State memories, stored sequences, ratings and the switches other
    // than the output are kept; "EEPRESET" is the command that clears the memories.
    if (head == "*RST") {
        settings_ = defaultSetpoints(config_);
        switches_.output = false;
        wave_.playing = false;
        runner_.stop();
        return true;
    }
    for (const RatingKey& r : RATING_KEYS) {
        if (head != r.key)
            continue;
        const auto number = parseDecimal(value);
        if (!number || *number <= 0.0)
            return refuse();
        // Changes the rating alone. The present setpoints stay until they are set again or a
        // command such as "*RST" or "DFLT" derives new defaults from config_.
        config_.*r.field = *number;
        return true;
    }
    if (head == "SETOPT") {
        const auto code = parseInteger(value);
        if (!code || (*code != 0 && *code != 1 && *code != 4 && *code != 5))
            return refuse();
        config_.hardwareOption = static_cast<int>(*code);
        // Without the option its switch can be neither queried nor set, so it is turned off here;
        // otherwise it would stay on out of reach.
        if (!config_.hasOt1())
            switches_.opt1 = false;
        return true;
    }
    if (head == "SETMOD") {
        const std::string_view name = trim(value);
        // The name becomes one field of the comma-separated "*IDN?" answer, where a comma inside
        // it would shift the fields after it.
        if (name.empty() || name.find(',') != std::string_view::npos)
            return refuse();
        config_.model = std::string(name);
        return true;
    }
    if (head == "EEPRESET") {
        settings_ = defaultSetpoints(config_);
        // Must follow the line above, as the memories are filled from the new settings_.
        states_.fill(settings_);
        storedSequences_.clear();
        return true;
    }
    // Value is all that follows the first comma, here "0,", so it is cut once more before it can
    // be read as a number.
    if (head == "DFLT") {
        // "dflt,0," : the defaults; the number selects the set of defaults.
        const std::string_view first = value.substr(0, value.find(','));
        if (!parseInteger(first))
            return refuse();
        settings_ = defaultSetpoints(config_);
        return true;
    }
    return false;
}

} // namespace tezsim
