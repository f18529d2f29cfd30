// The gate to the source against the simulated source's own reading: every
// line the gate lets through goes to tez-sim's model, which applies what it
// understands, and no setpoint it holds, nor any step of a sequence it runs,
// may then be beyond a station limit. The model starts as a source may be
// found: its setpoints within the limits, but the values held for the next
// sequence step, the downloaded sequence, the stored sequences and the
// stored states beyond them, so a gate that trusts what it has not seen is
// caught.
//
// Input: the first byte picks the limits in force (bits 0 to 4: AC voltage,
// DC voltage, current, frequency, power; none set means all); the rest
// stands for the byte stream for the source (see expand()), handed to the
// gate one line (up to and with its LF) at a time, as the program's senders
// hand it lines.
#include "fuzzcheck.h"

#include "sequence.h"
#include "simulatedsource.h"
#include "sourcegate.h"

#include <QByteArray>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using tezsim::Quantity;

constexpr double MAX_AC = 250.0;
constexpr double MAX_DC = 100.0;
constexpr double MAX_CURRENT = 5.0;
constexpr double MIN_FREQUENCY = 45.0;
constexpr double MAX_FREQUENCY = 65.0;
constexpr double MAX_POWER = 1000.0;
constexpr double MAX_GAIN = 100.0;
// Time the model moves on after each line that passed, and at the end. A
// running sequence is judged by all its steps, so a short while will do:
// long jumps over a sequence that repeats would only slow the fuzzing.
constexpr std::chrono::milliseconds STEP{300};
constexpr std::chrono::seconds LATER{10};

// The source's words, so that a few input bytes make whole commands: the
// fuzzer finds the lines that matter far sooner than byte by byte.
const char* const WORDS[] = {
    "SOUR:", "SOUR1:", "SOUR2:",   "SOUR3:",    "VOLTAC",       "VOLTDC",   "CURR", "CURRMAX",
    "FREQ",  "POWMAX", "PHAS",     "CURRTIME",  "CURRRNG",      "CURRCLR",  "OUTP", "OUTP:",
    "STAT",  "AUX",    "PHASON",   "PON",       "WAVE:",        "GAIN",     "ONCE", "LOOP",
    "STOP",  "SEQ:",   "TIME",     "VAL1",      "VAL2",         "VAL3",     "NEW",  "SET",
    "CNT",   "GO",     "STORE",    "LOAD",      "SYST:RWL",     "SYST:LOC", "*SAV", "*RCL",
    "*RST",  "DFLT",   "EEPRESET", "SETVOLTAC", "MEAS:VOLT?",   "?",        ",",    " ",
    ";",     ":",      "\n",       "\r\n",      "00.00.01.000", "0",        "1",    "3",
    "4",     "5",      "7",        "10",        "16",           "19",       "22",   "30",
    "255",   "45",     "50",       "65",        "100",          "200",      "250",  "250.0",
    "300",   "500",    "-301",     "2.5e2",     "1e3",          "0x12C",    ".5",   "+240",
    "V",     "A",      "Hz",       "W",         "on",           "off"};
constexpr std::uint8_t FIRST_WORD = 0x80;
constexpr std::uint8_t RAW = 0xff;

// Bytes 0x80 and up stand for the words above (beyond them, for
// themselves); 0xFF takes the byte after it as it is; every other byte
// stands for itself.
QByteArray expand(const std::uint8_t* data, std::size_t size) {
    QByteArray stream;
    constexpr std::size_t words = sizeof WORDS / sizeof WORDS[0];
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (byte == RAW && i + 1 < size)
            stream += static_cast<char>(data[++i]);
        else if (byte >= FIRST_WORD && byte - FIRST_WORD < words)
            stream += WORDS[byte - FIRST_WORD];
        else
            stream += static_cast<char>(byte);
    }
    return stream;
}

StationLimits limitsFor(std::uint8_t choice) {
    if ((choice & 0x1f) == 0)
        choice = 0x1f;
    StationLimits limits;
    if (choice & 1)
        limits.maxVoltageAC = MAX_AC;
    if (choice & 2)
        limits.maxVoltageDC = MAX_DC;
    if (choice & 4)
        limits.maxCurrent = MAX_CURRENT;
    if (choice & 8) {
        limits.minFrequency = MIN_FREQUENCY;
        limits.maxFrequency = MAX_FREQUENCY;
    }
    if (choice & 16)
        limits.maxPower = MAX_POWER;
    return limits;
}

// A model whose ratings reach far beyond every limit, so that it would apply
// whatever the gate lets through, in the state described at the top.
tezsim::SimulatedSource foundSource() {
    tezsim::ModelConfig config;
    config.threePhase = true;
    config.maxVoltAc = 600;
    config.maxVoltDc = 800;
    config.ratedCurrent = 50;
    config.ratedPower = 20000;
    config.maxFrequency = 2000;
    tezsim::SimulatedSource model(config);
    for (const char* line : {"SOUR:VOLTAC,500",
                             "SOUR:VOLTDC,500",
                             "SOUR:CURRMAX,40",
                             "SOUR:CURR,40",
                             "SOUR:POWMAX,15000",
                             "SOUR:FREQ,900",
                             "*SAV,0",
                             "*SAV,1",
                             "*SAV,2",
                             "*SAV,9",
                             "SEQ:TIME,00.00.01.000",
                             "SEQ:VAL1,500",
                             "SEQ:VAL3,900",
                             "SEQ:NEW,4",
                             "SEQ:SET,1",
                             "SEQ:SET,3",
                             "SEQ:SET,255",
                             "SEQ:STORE,0",
                             "SEQ:STORE,1",
                             "SEQ:STORE,9",
                             "SOUR:VOLTAC,100",
                             "SOUR:VOLTDC,10",
                             "SOUR:CURRMAX,4",
                             "SOUR:CURR,4",
                             "SOUR:POWMAX,900",
                             "SOUR:FREQ,50",
                             "WAVE:GAIN,100"})
        model.handle(line);
    return model;
}

bool within(Quantity q, double value, const StationLimits& limits) {
    switch (q) {
    case Quantity::VoltAc:
        return !limits.maxVoltageAC || std::fabs(value) <= *limits.maxVoltageAC;
    case Quantity::VoltDc:
        return !limits.maxVoltageDC || std::fabs(value) <= *limits.maxVoltageDC;
    case Quantity::Current:
    case Quantity::CurrentMax:
        return !limits.maxCurrent || std::fabs(value) <= *limits.maxCurrent;
    case Quantity::Frequency:
        return (!limits.minFrequency || value >= *limits.minFrequency) &&
               (!limits.maxFrequency || value <= *limits.maxFrequency);
    case Quantity::PowerMax:
        return !limits.maxPower || std::fabs(value) <= *limits.maxPower;
    case Quantity::Gain:
        return std::fabs(value) <= MAX_GAIN;
    default:
        return true;
    }
}

void checkSource(const tezsim::SimulatedSource& model, const StationLimits& limits) {
    const tezsim::Setpoints& s = model.settings();
    for (const Quantity q : {Quantity::VoltAc, Quantity::VoltDc, Quantity::Current,
                             Quantity::Frequency, Quantity::Gain}) {
        FUZZ_CHECK(within(q, s.at(q), limits));
        for (int phase = 1; phase <= tezsim::MAX_PHASES; ++phase)
            FUZZ_CHECK(within(q, s.at(q, phase), limits));
    }
    FUZZ_CHECK(within(Quantity::CurrentMax, s.at(Quantity::CurrentMax), limits));
    FUZZ_CHECK(within(Quantity::PowerMax, s.at(Quantity::PowerMax), limits));
    // A running sequence sets its steps as their time comes, more than one
    // between two looks: each of them must be within the limits.
    if (!model.sequenceRunning())
        return;
    for (const tezsim::SequenceStep& step : model.sequence().steps) {
        const auto action = tezsim::actionForCode(step.code);
        if (action)
            FUZZ_CHECK(within(action->target, action->usesFrequency ? step.frequency : step.value1,
                              limits));
    }
}

// Hands Bytes to the source as the simulator's serial port does: line by
// line at each LF, one CR before it dropped.
void deliver(tezsim::SimulatedSource& model, const QByteArray& bytes) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        std::string line(bytes.constData() + start, static_cast<std::size_t>(end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        model.handle(line);
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    StationSettings station;
    station.limits = limitsFor(data[0]);
    station.file = "station.ini";
    SourceGate gate(station);
    static const tezsim::SimulatedSource found = foundSource();
    tezsim::SimulatedSource model = found;
    checkSource(model, station.limits);

    const QByteArray stream = expand(data + 1, size - 1);
    qsizetype start = 0;
    while (start < stream.size()) {
        const qsizetype lf = stream.indexOf('\n', start);
        const qsizetype end = lf < 0 ? stream.size() : lf + 1;
        const QByteArray line = stream.mid(start, end - start);
        start = end;
        const QString refusal = gate.refusal(line);
        bool passed = true;
        try {
            gate.pass(line);
        } catch (const GateRefusal& e) {
            passed = false;
            FUZZ_CHECK(e.message() == refusal);
        }
        FUZZ_CHECK(passed == refusal.isEmpty());
        if (!passed)
            continue;
        deliver(model, line);
        checkSource(model, station.limits);
        model.advance(STEP);
        checkSource(model, station.limits);
    }
    model.advance(LATER);
    checkSource(model, station.limits);
    return 0;
}
