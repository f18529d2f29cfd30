#include "modelconfig.h"

#include <sstream>

namespace tezsim {
namespace {

struct Preset {
    const char* Name;
    const char* Model;
    double Power;
    double Current;
    bool ThreePhase;
};

// Standard voltage ratings (425 V DC, 300 V AC, 500 Hz) throughout; power and
// current per model as the configuration tool writes them.
const Preset PRESETS[] = {
    {"1p", "TEZ-0400-PS", 500, 3, false},
    {"3p", "TEZ-1500-PS", 2000, 12, true},
    {"TEZ-0400-PS", "TEZ-0400-PS", 500, 3, false},
    {"TEZ-0800-PS", "TEZ-0800-PS", 1000, 6, false},
    {"TEZ-1500-PS", "TEZ-1500-PS", 2000, 12, true},
    {"TEZ-1600-PS", "TEZ-1600-PS", 2000, 12, false},
    {"TEZ-2200-PS", "TEZ-2200-PS", 2750, 16, false},
    {"TEZ-3000-PS", "TEZ-3000-PS", 3750, 20, false},
    {"TEZ-4600-PS", "TEZ-4600-PS", 5750, 30, false},
    {"TEZ-6000-PS", "TEZ-6000-PS", 6500, 40, false},
};

} // namespace

std::string ModelConfig::OptionList() const {
    std::vector<std::string> Markers;
    if (ThreePhase)
        Markers.push_back("3P");
    if (CurrentRange)
        Markers.push_back("CR2");
    switch (HardwareOption) {
    case 1:
        Markers.push_back("OT1");
        break;
    case 4:
        Markers.push_back("MB2");
        break;
    case 5:
        Markers.push_back("BDG");
        break;
    default:
        break;
    }
    if (Markers.empty())
        return "0";
    std::string List;
    for (const std::string& Marker : Markers)
        List += (List.empty() ? "" : ",") + Marker;
    return List;
}

bool PresetConfig(const std::string& Name, ModelConfig& Config) {
    for (const Preset& P : PRESETS) {
        if (Name != P.Name)
            continue;
        ModelConfig Fresh;
        Fresh.Model = P.Model;
        Fresh.RatedPower = P.Power;
        Fresh.RatedCurrent = P.Current;
        Fresh.ThreePhase = P.ThreePhase;
        Config = Fresh;
        return true;
    }
    return false;
}

std::vector<std::string> PresetNames() {
    std::vector<std::string> Names;
    for (const Preset& P : PRESETS)
        Names.push_back(P.Name);
    return Names;
}

bool ApplyOptionList(const std::string& List, ModelConfig& Config) {
    ModelConfig Result = Config;
    Result.ThreePhase = false;
    Result.CurrentRange = false;
    Result.HardwareOption = 0;
    std::istringstream Stream(List);
    std::string Marker;
    while (std::getline(Stream, Marker, ',')) {
        if (Marker == "3P")
            Result.ThreePhase = true;
        else if (Marker == "CR2")
            Result.CurrentRange = true;
        else if (Marker == "OT1")
            Result.HardwareOption = 1;
        else if (Marker == "MB2")
            Result.HardwareOption = 4;
        else if (Marker == "BDG")
            Result.HardwareOption = 5;
        else if (!Marker.empty())
            return false;
    }
    Config = Result;
    return true;
}

} // namespace tezsim
