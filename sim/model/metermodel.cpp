/*
 * Answers SCPI lines with values taken from phase 1 of the source. handle() reduces a line to one
 * spelling and compares it whole with the supported commands; the measuring ones end in measure(),
 * which reads source_ afresh, picks the DC or AC part by function_ and adds seeded noise.
 * function_ outlasts the line, so a MEAS:VOLT query also decides what a later READ? measures.
 */
#include "metermodel.h"

#include "numberformat.h"

#include <cctype>
#include <cmath>

namespace tezsim {
namespace {

constexpr double METER_NOISE = 2e-5; // relative

// Upper case without blanks, quotes unified: ":sens:func \"volt:ac\"" and
// "SENS:FUNC 'VOLT:AC'" read alike.
std::string normalize(std::string_view line) {
    std::string result;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        result += c == '"' ? '\'' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!result.empty() && result.front() == ':')
        result.erase(0, 1);
    return result;
}

} // namespace

MeterModel::MeterModel(const SimulatedSource& source, std::uint64_t seed)
    : source_(source), noise_(seed) {}

double MeterModel::measure() {
    const PhaseReading r = source_.reading(1);
    // A negative DC voltage keeps its sign; AC is given as a magnitude.
    const double value = function_ == Function::VoltDc ? r.voltDc : std::fabs(r.voltAc);
    // At 230 V the noise is at most 230 * 2e-5 = 0.0046 V.
    return noise_.apply(value, METER_NOISE);
}

std::optional<std::string> MeterModel::handle(std::string_view line) {
    const std::string command = normalize(line);
    if (command.empty())
        return std::nullopt;
    if (command == "READ?" || command == "FETCH?" || command == "MEAS?")
        return formatScpi(measure());
    if (command == "MEAS:VOLT:DC?") {
        function_ = Function::VoltDc;
        return formatScpi(measure());
    }
    if (command == "MEAS:VOLT:AC?") {
        function_ = Function::VoltAc;
        return formatScpi(measure());
    }
    if (command == "SENS:FUNC'VOLT:DC'" || command == "FUNC'VOLT:DC'") {
        function_ = Function::VoltDc;
        return std::nullopt;
    }
    if (command == "SENS:FUNC'VOLT:AC'" || command == "FUNC'VOLT:AC'") {
        function_ = Function::VoltAc;
        return std::nullopt;
    }
    if (command == "*IDN?")
        return std::string("Korvan Zedededuro GmbH,TEZ-DMM,654321,1.00");
    if (command == "*RST" || command == "*CLS")
        return std::nullopt;
    // Queries land here too, so a misspelt one is counted and gets no answer.
    ++unknown_;
    return std::nullopt;
}

} // namespace tezsim
