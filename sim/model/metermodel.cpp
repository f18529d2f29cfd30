#include "metermodel.h"

#include "numberformat.h"

#include <cctype>
#include <cmath>

namespace tezsim {
namespace {

constexpr double METER_NOISE = 2e-5; // relative

// Upper case without blanks, quotes unified: ":sens:func \"volt:ac\"" and
// "SENS:FUNC 'VOLT:AC'" read alike.
std::string Normalize(std::string_view Line) {
    std::string Result;
    for (char C : Line) {
        if (C == ' ' || C == '\t' || C == '\r')
            continue;
        Result += C == '"' ? '\'' : static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    }
    if (!Result.empty() && Result.front() == ':')
        Result.erase(0, 1);
    return Result;
}

} // namespace

MeterModel::MeterModel(const SourceModel& Source, std::uint64_t Seed)
    : source_(Source), noise_(Seed) {}

double MeterModel::Measure() {
    const PhaseReading R = source_.Reading(1);
    const double Value = function_ == Function::VoltDc ? R.VoltDc : std::fabs(R.VoltAc);
    return noise_.Apply(Value, METER_NOISE);
}

std::optional<std::string> MeterModel::Handle(std::string_view Line) {
    const std::string Command = Normalize(Line);
    if (Command.empty())
        return std::nullopt;
    if (Command == "READ?" || Command == "FETCH?" || Command == "MEAS?")
        return FormatScpi(Measure());
    if (Command == "MEAS:VOLT:DC?") {
        function_ = Function::VoltDc;
        return FormatScpi(Measure());
    }
    if (Command == "MEAS:VOLT:AC?") {
        function_ = Function::VoltAc;
        return FormatScpi(Measure());
    }
    if (Command == "SENS:FUNC'VOLT:DC'" || Command == "FUNC'VOLT:DC'") {
        function_ = Function::VoltDc;
        return std::nullopt;
    }
    if (Command == "SENS:FUNC'VOLT:AC'" || Command == "FUNC'VOLT:AC'") {
        function_ = Function::VoltAc;
        return std::nullopt;
    }
    if (Command == "*IDN?")
        return std::string("Korvan Zedededuro GmbH,TEZ-DMM,654321,1.00");
    if (Command == "*RST" || Command == "*CLS")
        return std::nullopt;
    ++unknown_;
    return std::nullopt;
}

} // namespace tezsim
