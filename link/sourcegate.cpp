#include "sourcegate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

using std::string_view;

// What a setting raises that a station limit holds.
enum Held { VOLTAGE_AC, VOLTAGE_DC, CURRENT, FREQUENCY, POWER, NOTHING };

using Limit = std::optional<double> StationLimits::*;

struct LimitRule {
    const char* unit;
    const char* maxKey;
    Limit max;
    const char* minKey;
    Limit min;
};
// By Held. The current limit (IMax) is held to MaxCurrent like the current
// itself; the power limit (PMax) is the only power setting the source has.
const LimitRule LIMIT_RULES[] = {
    {"V", "MaxVoltageAC", &StationLimits::maxVoltageAC, nullptr, nullptr},
    {"V", "MaxVoltageDC", &StationLimits::maxVoltageDC, nullptr, nullptr},
    {"A", "MaxCurrent", &StationLimits::maxCurrent, nullptr, nullptr},
    {"Hz", "MaxFrequency", &StationLimits::maxFrequency, "MinFrequency",
     &StationLimits::minFrequency},
    {"W", "MaxPower", &StationLimits::maxPower, nullptr, nullptr},
};

enum class Kind {
    Setpoint,   // a plain number, with or without its unit, within its limit
    Number,     // a plain number a limit does not hold (phase angle, time)
    Gain,       // a plain number up to 100 (a wave gain above it raises the output)
    Switch,     // 0, 1, ON or OFF
    Plain,      // no value (an empty one after the comma too)
    AnyValue,   // a value no output follows (times, counts, memories, ratings, names)
    WaveNumber, // a whole number
    SeqValue1,
    SeqValue3,
    SeqNew,
    SeqSet,
    SeqGo,
    SeqStore,
    SeqLoad,
    FromMemory, // sets the output from the source's memory
};

struct CommandRule {
    const char* header; // upper case, "SOUR:" standing for "SOUR1:" to "SOUR3:" as well
    Kind kind;
    Held held;
    bool perPhase;    // "SOUR1:" to "SOUR3:" take it too
    bool switchesOff; // a 0 or OFF switches something off (a safe-state line)
    bool stops;       // stops something that runs (a safe-state line)
};

// The commands the source takes (with the test language's own words, which
// go to it as lines and which it ignores).
const CommandRule COMMAND_RULES[] = {
    {"SOUR:VOLTAC", Kind::Setpoint, VOLTAGE_AC, true, false, false},
    {"SOUR:VOLTDC", Kind::Setpoint, VOLTAGE_DC, true, false, false},
    {"SOUR:CURR", Kind::Setpoint, CURRENT, true, false, false},
    {"SOUR:FREQ", Kind::Setpoint, FREQUENCY, true, false, false},
    {"SOUR:PHAS", Kind::Number, NOTHING, true, false, false},
    {"SOUR:POWMAX", Kind::Setpoint, POWER, false, false, false},
    {"SOUR:CURRMAX", Kind::Setpoint, CURRENT, false, false, false},
    {"SOUR:CURRTIME", Kind::Number, NOTHING, false, false, false},
    {"SOUR:CURRCLR", Kind::Plain, NOTHING, false, false, false},
    {"SOUR:CURRRNG", Kind::Switch, NOTHING, false, false, false},
    {"OUTP", Kind::Switch, NOTHING, false, true, false},
    {"OUTP:STAT", Kind::Switch, NOTHING, false, true, false},
    {"OUTP:AUX", Kind::Switch, NOTHING, false, true, false},
    {"OUTP:PHASON", Kind::Switch, NOTHING, false, true, false},
    {"OUTP:OT1", Kind::Switch, NOTHING, false, true, false},
    {"OUTP:PON", Kind::Switch, NOTHING, false, true, false},
    {"WAVE:STOP", Kind::Plain, NOTHING, false, false, true},
    {"WAVE:ONCE", Kind::WaveNumber, NOTHING, false, false, false},
    {"WAVE:LOOP", Kind::WaveNumber, NOTHING, false, false, false},
    {"WAVE:GAIN", Kind::Gain, NOTHING, false, false, false},
    {"WAVE:GAIN1", Kind::Gain, NOTHING, false, false, false},
    {"WAVE:GAIN2", Kind::Gain, NOTHING, false, false, false},
    {"WAVE:GAIN3", Kind::Gain, NOTHING, false, false, false},
    {"SEQ:STOP", Kind::Plain, NOTHING, false, false, true},
    {"SEQ:TIME", Kind::AnyValue, NOTHING, false, false, false},
    {"SEQ:VAL1", Kind::SeqValue1, NOTHING, false, false, false},
    {"SEQ:VAL2", Kind::AnyValue, NOTHING, false, false, false},
    {"SEQ:VAL3", Kind::SeqValue3, NOTHING, false, false, false},
    {"SEQ:NEW", Kind::SeqNew, NOTHING, false, false, false},
    {"SEQ:SET", Kind::SeqSet, NOTHING, false, false, false},
    {"SEQ:CNT", Kind::AnyValue, NOTHING, false, false, false},
    {"SEQ:GO", Kind::SeqGo, NOTHING, false, false, false},
    {"SEQ:STORE", Kind::SeqStore, NOTHING, false, false, false},
    {"SEQ:LOAD", Kind::SeqLoad, NOTHING, false, false, false},
    {"SYST:RWL", Kind::Plain, NOTHING, false, false, false},
    {"SYST:LOC", Kind::Plain, NOTHING, false, false, false},
    {"*SAV", Kind::AnyValue, NOTHING, false, false, false},
    {"*RCL", Kind::FromMemory, NOTHING, false, false, false},
    {"*RST", Kind::FromMemory, NOTHING, false, false, false},
    {"DFLT", Kind::FromMemory, NOTHING, false, false, false},
    {"EEPRESET", Kind::FromMemory, NOTHING, false, false, false},
    {"SETPOWER", Kind::AnyValue, NOTHING, false, false, false},
    {"SETVOLT", Kind::AnyValue, NOTHING, false, false, false},
    {"SETVOLTAC", Kind::AnyValue, NOTHING, false, false, false},
    {"SETCURR", Kind::AnyValue, NOTHING, false, false, false},
    {"SETFREQ", Kind::AnyValue, NOTHING, false, false, false},
    {"SETOPT", Kind::AnyValue, NOTHING, false, false, false},
    {"SETMOD", Kind::AnyValue, NOTHING, false, false, false},
    {"PAUSE", Kind::Plain, NOTHING, false, false, false},
    {"UACTIME", Kind::Plain, NOTHING, false, false, false},
    {"GOTO", Kind::Plain, NOTHING, false, false, false},
    {"EXTVDC", Kind::Plain, NOTHING, false, false, false},
    {"EXTVAC", Kind::Plain, NOTHING, false, false, false},
};

// What a sequence step code sets; codes missing here are unknown, and 255
// ends the sequence.
struct StepCode {
    int code;
    Held held;
    bool usesFrequency; // the step takes "SEQ:VAL3", else "SEQ:VAL1"
};
constexpr int END_CODE = 255;
const StepCode STEP_CODES[] = {
    {1, FREQUENCY, true},       {3, VOLTAGE_DC, false},  {4, VOLTAGE_AC, false},
    {5, VOLTAGE_AC, false},     {6, VOLTAGE_DC, false},  {7, FREQUENCY, true},
    {10, VOLTAGE_AC, false},    {11, VOLTAGE_AC, false}, {12, VOLTAGE_AC, false},
    {13, VOLTAGE_AC, false},    {14, VOLTAGE_AC, false}, {15, VOLTAGE_AC, false},
    {16, VOLTAGE_DC, false},    {17, VOLTAGE_DC, false}, {18, VOLTAGE_DC, false},
    {19, VOLTAGE_DC, false},    {20, VOLTAGE_DC, false}, {21, VOLTAGE_DC, false},
    {22, FREQUENCY, true},      {23, FREQUENCY, true},   {24, FREQUENCY, true},
    {25, FREQUENCY, true},      {26, FREQUENCY, true},   {27, FREQUENCY, true},
    {30, NOTHING, false},       {31, NOTHING, false},    {32, NOTHING, false},
    {33, NOTHING, false},       {34, NOTHING, false},    {35, NOTHING, false},
    {END_CODE, NOTHING, false},
};

const StepCode* stepCode(long long code) {
    for (const StepCode& entry : STEP_CODES)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

constexpr double MAX_GAIN = 100.0;
// The source holds 50 steps and 10 stored sequences; what the gate follows
// is bounded a little above (a sequence longer than this is not known, a
// memory beyond this not followed), so no line stream can make it grow.
constexpr std::size_t MAX_KNOWN_STEPS = 100;
constexpr long long MAX_KNOWN_MEMORY = 99;
// Longer lines are shown cut in messages.
constexpr int SHOWN_LINE = 120;

string_view trimBlanks(string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool equalsNoCase(string_view a, const char* b) {
    const string_view other(b);
    if (a.size() != other.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != other[i])
            return false;
    }
    return true;
}

// A decimal number as every reader takes it alike: a sign, digits with a
// point, an exponent; no hexadecimal, no infinity, no blanks inside. With
// Unit, the unit may follow, after a blank or not.
std::optional<double> plainNumber(string_view text, const char* unit = nullptr) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos]))
            ++pos, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t at = pos + 1;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        std::size_t exponent = 0;
        while (at < text.size() && isDigit(text[at]))
            ++at, ++exponent;
        if (exponent == 0)
            return std::nullopt;
        pos = at;
    }
    string_view number = text.substr(0, pos);
    string_view rest = text.substr(pos);
    if (!rest.empty()) {
        if (!unit)
            return std::nullopt;
        if (!equalsNoCase(trimBlanks(rest), unit))
            return std::nullopt;
    }
    // from_chars takes no leading '+'.
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A whole number written plainly: digits, no sign, no leading zero (a
// reader that takes "010" for octal would read another code).
std::optional<long long> plainWholeNumber(string_view text) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<bool> switchValue(string_view text) {
    if (text == "1" || equalsNoCase(text, "ON"))
        return true;
    if (text == "0" || equalsNoCase(text, "OFF"))
        return false;
    return std::nullopt;
}

QString number(double value) {
    return QString::number(value, 'g', 12);
}

QString latin(string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The line as a message shows it: printable bytes as they are, others as
// \xNN, so what the gate saw can be seen.
QString shownLine(string_view line) {
    QString shown;
    for (const char c : line.substr(0, SHOWN_LINE)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    if (line.size() > SHOWN_LINE)
        shown += QStringLiteral("...");
    return shown;
}

QString limitText(const char* key, double limit, const char* unit) {
    return QStringLiteral("the station's %1 %2 %3")
        .arg(QLatin1String(key), number(limit), QLatin1String(unit));
}

// Why Value may not be set for Held under Limits; empty when it may.
QString breach(int held, double value, const StationLimits& limits) {
    if (held == NOTHING)
        return QString();
    const LimitRule& rule = LIMIT_RULES[held];
    const std::optional<double>& max = limits.*rule.max;
    // A negative voltage, current or power is as far from zero as its size.
    const double checked = held == FREQUENCY ? value : std::fabs(value);
    if (max && checked > *max)
        return QStringLiteral("above ") + limitText(rule.maxKey, *max, rule.unit);
    if (rule.min) {
        const std::optional<double>& min = limits.*rule.min;
        if (min && checked < *min)
            return QStringLiteral("below ") + limitText(rule.minKey, *min, rule.unit);
    }
    return QString();
}

bool holdsLimit(int held, const StationLimits& limits) {
    if (held == NOTHING)
        return false;
    const LimitRule& rule = LIMIT_RULES[held];
    return (limits.*rule.max).has_value() || (rule.min && (limits.*rule.min).has_value());
}

// One command as the gate reads it.
struct Command {
    const CommandRule* rule = nullptr; // null: a query, an empty command or unknown
    bool query = false;
    bool empty = false;
    bool hasValue = false;
    string_view value;
    // The source reads it exactly as the gate does (the whole line, a comma
    // before the value, nothing before the command): only then does what
    // it does to the sequence count as known.
    bool plainForm = false;
};

bool isHeaderChar(char c) {
    return (c >= 'A' && c <= 'Z') || isDigit(c) || c == ':' || c == '*';
}

// Reads one command of a line (a line holds several where ";" parts them,
// as a source taking SCPI would read it). A value follows the first comma
// or blank, as either reading of the line has it.
Command readCommand(string_view text, bool wholeLine) {
    Command command;
    text = trimBlanks(text);
    if (text.empty()) {
        command.empty = true;
        return command;
    }
    bool colon = false;
    if (text.front() == ':') {
        text.remove_prefix(1);
        colon = true;
    }
    const std::size_t separator = text.find_first_of(", ");
    const string_view head = text.substr(0, separator);
    command.hasValue = separator != string_view::npos;
    command.value = command.hasValue ? trimBlanks(text.substr(separator + 1)) : string_view();
    command.plainForm = wholeLine && !colon && (!command.hasValue || text[separator] == ',');
    char upper[24];
    if (head.empty() || head.size() >= sizeof upper)
        return command;
    for (std::size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        upper[i] = c;
    }
    string_view header(upper, head.size());
    if (!command.hasValue && header.back() == '?') {
        const string_view name = header.substr(0, header.size() - 1);
        command.query = !name.empty() && std::all_of(name.begin(), name.end(), isHeaderChar);
        return command;
    }
    // "SOUR1:" to "SOUR3:" are looked up as "SOUR:".
    char shortened[sizeof upper];
    bool phase = false;
    if (header.size() > 6 && header.substr(0, 4) == "SOUR" && header[4] >= '1' &&
        header[4] <= '3' && header[5] == ':') {
        std::copy(header.begin(), header.begin() + 4, shortened);
        std::copy(header.begin() + 5, header.end(), shortened + 4);
        header = string_view(shortened, header.size() - 1);
        phase = true;
    }
    for (const CommandRule& rule : COMMAND_RULES) {
        if (header != rule.header)
            continue;
        if (!phase || rule.perPhase)
            command.rule = &rule;
        break;
    }
    return command;
}

// Whether Bytes holds "SEQ" or "EEPRESET" in any case: every line goes
// through here while no limit is set (each polling query), so one pass that
// looks further only at an 'S' or an 'E'.
bool mentionsSequenceOrReset(const QByteArray& bytes) {
    const string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = static_cast<char>(text[at] & ~0x20);
        if (c == 'S' && equalsNoCase(text.substr(at, 3), "SEQ"))
            return true;
        if (c == 'E' && equalsNoCase(text.substr(at, 8), "EEPRESET"))
            return true;
    }
    return false;
}

bool noValue(const Command& command) {
    return command.value.empty();
}

// A command that only switches off, stops, or lowers (a setpoint of 0, or
// one within the limit that holds it).
bool switchesOffOrLowers(const Command& command, const StationLimits& limits) {
    const CommandRule* rule = command.rule;
    if (!rule)
        return false;
    if (rule->switchesOff)
        return switchValue(command.value) == false;
    if (rule->stops)
        return noValue(command);
    if (rule->kind != Kind::Setpoint)
        return false;
    const LimitRule& limit = LIMIT_RULES[rule->held];
    const auto value = plainNumber(command.value, limit.unit);
    if (!value)
        return false;
    if (holdsLimit(rule->held, limits))
        return breach(rule->held, *value, limits).isEmpty();
    return *value == 0.0 && rule->held != FREQUENCY;
}

} // namespace

GateRefusal::GateRefusal(const QString& message) : std::runtime_error(message.toStdString()) {}

// One pass over a line's commands, against what the gate knows.
class SourceGate::Check {
public:
    Check(const SourceGate& gate, const Knowledge& known)
        : gate_(gate), limits_(gate.station_.limits), base_(known) {}

    // The knowledge the commands so far changed; none when they changed
    // nothing (most lines touch no sequence, and copy nothing then).
    std::optional<Knowledge>& changed() { return changed_; }

    // Why Command may not go; empty when it may.
    QString command(const Command& c) {
        if (c.empty || c.query)
            return QString();
        if (!c.rule)
            return QStringLiteral("a command the gate does not know");
        if (!gate_.station_.fault.isEmpty()) {
            if (switchesOffOrLowers(c, limits_))
                return QString();
            return QStringLiteral("the station file cannot be used (%1), so only queries and "
                                  "what switches off or lowers pass until it is mended")
                .arg(gate_.station_.fault);
        }
        const CommandRule& rule = *c.rule;
        switch (rule.kind) {
        case Kind::Setpoint: {
            const LimitRule& limit = LIMIT_RULES[rule.held];
            const auto value = plainNumber(c.value, limit.unit);
            if (!value)
                return notPlain(c.value);
            return breach(rule.held, *value, limits_);
        }
        case Kind::Number:
            return plainNumber(c.value) ? QString() : notPlain(c.value);
        case Kind::Gain: {
            const auto value = plainNumber(c.value);
            if (!value)
                return notPlain(c.value);
            if (std::fabs(*value) > MAX_GAIN)
                return QStringLiteral("a wave gain above %1 % may raise the output beyond "
                                      "the station's limits")
                    .arg(MAX_GAIN);
            return QString();
        }
        case Kind::Switch:
            return switchValue(c.value)
                       ? QString()
                       : QStringLiteral("'%1' is neither 0, 1, ON nor OFF").arg(latin(c.value));
        case Kind::Plain:
            return noValue(c) ? QString()
                              : QStringLiteral("it takes no value, not '%1'").arg(latin(c.value));
        case Kind::AnyValue:
            return QString();
        case Kind::WaveNumber:
            return plainWholeNumber(c.value)
                       ? QString()
                       : QStringLiteral("'%1' is no plain whole number").arg(latin(c.value));
        case Kind::SeqValue1:
            edit().value1 = plainValue(c);
            return QString();
        case Kind::SeqValue3:
            edit().frequency = plainValue(c);
            return QString();
        case Kind::SeqNew:
        case Kind::SeqSet:
            return step(c, rule.kind == Kind::SeqNew);
        case Kind::SeqGo:
            return go();
        case Kind::SeqStore:
            store(c);
            return QString();
        case Kind::SeqLoad:
            load(c);
            return QString();
        case Kind::FromMemory:
            return QStringLiteral("it sets the output from the source's memory, which may be "
                                  "beyond the station's limits");
        }
        return QString();
    }

private:
    static QString notPlain(string_view value) {
        return QStringLiteral("'%1' is no plain number, so the station's limits cannot be "
                              "checked")
            .arg(latin(value));
    }

    // The value the source now holds, when it reads the command as the gate.
    static std::optional<double> plainValue(const Command& c) {
        if (!c.plainForm || !c.hasValue)
            return std::nullopt;
        return plainNumber(c.value);
    }

    QString stepBreach(const SequenceStep& s, const QString& which) const {
        if (!holdsLimit(s.held, limits_))
            return QString();
        if (!s.value)
            return gate_.lenient_
                       ? QString()
                       : QStringLiteral("%1 is not known to the gate: no plain value came "
                                        "through it before")
                             .arg(which);
        const QString why = breach(s.held, *s.value, limits_);
        return why.isEmpty() ? why
                             : QStringLiteral("%1 (%2) is %3").arg(which, number(*s.value), why);
    }

    QString step(const Command& c, bool isNew) {
        const auto code = plainWholeNumber(c.value);
        const StepCode* entry = code ? stepCode(*code) : nullptr;
        if (!entry)
            return QStringLiteral("'%1' is no sequence code the gate knows").arg(latin(c.value));
        const SequenceStep s{entry->held,
                             entry->usesFrequency ? known().frequency : known().value1};
        const QString why = stepBreach(
            s, QLatin1String(entry->usesFrequency ? "the step's SEQ:VAL3" : "the step's SEQ:VAL1"));
        if (!why.isEmpty())
            return why;
        Knowledge& known = edit();
        if (!c.plainForm)
            known.program.reset();
        else if (isNew)
            known.program = Program{s};
        else if (known.program && known.program->size() < MAX_KNOWN_STEPS)
            known.program->push_back(s);
        else
            known.program.reset();
        return QString();
    }

    QString go() const {
        const std::optional<Program>& program = known().program;
        if (!program)
            return gate_.lenient_ ? QString()
                                  : QStringLiteral("the sequence in the source did not come "
                                                   "through the gate: it was loaded from the "
                                                   "source's memory, or downloaded before");
        for (std::size_t i = 0; i < program->size(); ++i) {
            const QString why = stepBreach(
                (*program)[i], QStringLiteral("step %1 of the sequence in the source").arg(i + 1));
            if (!why.isEmpty())
                return why;
        }
        return QString();
    }

    void store(const Command& c) {
        Knowledge& known = edit();
        const auto memory = plainWholeNumber(c.value);
        if (!c.plainForm || !memory)
            known.stored.clear();
        else if (known.program && *memory <= MAX_KNOWN_MEMORY)
            known.stored[*memory] = *known.program;
        else
            known.stored.erase(*memory);
    }

    void load(const Command& c) {
        Knowledge& known = edit();
        const auto memory = plainWholeNumber(c.value);
        const auto found = memory ? known.stored.find(*memory) : known.stored.end();
        if (!c.plainForm || found == known.stored.end())
            known.program.reset();
        else
            known.program = found->second;
    }

    const Knowledge& known() const { return changed_ ? *changed_ : base_; }
    Knowledge& edit() {
        if (!changed_)
            changed_ = base_;
        return *changed_;
    }

    const SourceGate& gate_;
    const StationLimits& limits_;
    const Knowledge& base_;
    std::optional<Knowledge> changed_;
};

bool SourceGate::active() const {
    return station_.limits.any() || !station_.fault.isEmpty();
}

QString SourceGate::check(const QByteArray& bytes, std::optional<Knowledge>& changed) const {
    const string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const auto refuse = [this](string_view line, const QString& rule) {
        QString message = QStringLiteral("'%1' not sent: %2").arg(shownLine(line), rule);
        if (!station_.file.isEmpty())
            message += QStringLiteral(" (station file %1)").arg(station_.file);
        return message;
    };
    Check check(*this, known_);
    const auto done = [&](const QString& why) {
        changed = std::move(check.changed());
        return why;
    };
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == string_view::npos)
            return done(refuse(all.substr(start),
                               QStringLiteral("it has no line end, so the source would read it "
                                              "together with the next one")));
        string_view line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f)
                return done(refuse(line, QStringLiteral("it holds the control byte 0x%1")
                                             .arg(byte, 2, 16, QLatin1Char('0'))));
            if (byte > 0x7f)
                return done(refuse(line, QStringLiteral("it holds the byte 0x%1, which is no "
                                                        "printable ASCII")
                                             .arg(byte, 2, 16, QLatin1Char('0'))));
        }
        const bool wholeLine = line.find(';') == string_view::npos;
        string_view rest = line;
        for (;;) {
            const std::size_t semicolon = rest.find(';');
            const QString why = check.command(readCommand(rest.substr(0, semicolon), wholeLine));
            if (!why.isEmpty())
                return done(refuse(line, why));
            if (semicolon == string_view::npos)
                break;
            rest.remove_prefix(semicolon + 1);
        }
    }
    return done(QString());
}

void SourceGate::pass(const QByteArray& bytes) {
    if (!active()) {
        // Nothing is checked, so nothing can be known of a sequence that
        // goes out meanwhile: once a limit is set it must come through again.
        if (mentionsSequenceOrReset(bytes))
            forget();
        return;
    }
    std::optional<Knowledge> changed;
    const QString why = check(bytes, changed);
    if (!why.isEmpty())
        throw GateRefusal(why);
    if (changed)
        known_ = std::move(*changed);
}

QString SourceGate::refusal(const QByteArray& bytes) const {
    if (!active())
        return QString();
    std::optional<Knowledge> changed;
    return check(bytes, changed);
}

void SourceGate::forget() {
    known_ = Knowledge();
}

SourceGate SourceGate::lenientCopy() const {
    SourceGate copy(*this);
    copy.lenient_ = true;
    return copy;
}

QString safeStateLineProblem(const QByteArray& line, const StationLimits& limits) {
    const string_view text(line.constData(), static_cast<std::size_t>(line.size()));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f)
            return QStringLiteral("it holds the byte 0x%1, which is no printable ASCII")
                .arg(byte, 2, 16, QLatin1Char('0'));
    }
    if (text.find(';') != string_view::npos)
        return QStringLiteral("one command per line");
    if (!switchesOffOrLowers(readCommand(text, true), limits))
        return QStringLiteral("a safe-state line may only switch off or lower (a setpoint of 0, "
                              "or one within the station's limit), never switch on or raise");
    return QString();
}
