/*
 * Fills a ModelConfig from a preset name or an option list and turns its options back into marker
 * text. The preset table serves both the lookup and the list of names, so a new row shows up in
 * both. A preset replaces the whole configuration while an option list replaces only the options,
 * so a caller that uses both must apply the preset first.
 */
#include "modelconfig.h"

#include <sstream>

namespace tezsim {
namespace {

// The name is the key that is looked up, the model is what the configuration gets. They differ for
// the short names: "1p" yields a TEZ-0400-PS.
struct Preset {
    const char* name;
    const char* model;
    double power;
    double current;
    bool threePhase;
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

std::string ModelConfig::optionList() const {
    std::vector<std::string> markers;
    if (threePhase)
        markers.push_back("3P");
    if (currentRange)
        markers.push_back("CR2");
    // Only one hardware option can be set, so at most one marker is added, after 3P and CR2. A
    // code without a case adds none.
    switch (hardwareOption) {
    case 1:
        markers.push_back("OT1");
        break;
    case 4:
        markers.push_back("MB2");
        break;
    case 5:
        markers.push_back("BDG");
        break;
    default:
        break;
    }
    if (markers.empty())
        return "0";
    std::string list;
    for (const std::string& marker : markers)
        list += (list.empty() ? "" : ",") + marker;
    return list;
}

bool presetConfig(const std::string& name, ModelConfig& config) {
    for (const Preset& p : PRESETS) {
        if (name != p.name)
            continue;
        // Starting from defaults also resets serial, voltage ratings and options, so nothing of an
        // earlier setup is left.
        ModelConfig fresh;
        fresh.model = p.model;
        fresh.ratedPower = p.power;
        fresh.ratedCurrent = p.current;
        fresh.threePhase = p.threePhase;
        config = fresh;
        return true;
    }
    return false;
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const Preset& p : PRESETS)
        names.push_back(p.name);
    return names;
}

bool applyOptionList(const std::string& list, ModelConfig& config) {
    // Work is done on a copy, so a bad marker late in the list leaves config as it was. Options
    // missing from the list are switched off.
    ModelConfig result = config;
    result.threePhase = false;
    result.currentRange = false;
    result.hardwareOption = 0;
    std::istringstream stream(list);
    std::string marker;
    // Markers must match exactly, blanks and case included. Empty ones are skipped, and of two
    // hardware markers the last wins: "OT1,BDG" gives 5.
    while (std::getline(stream, marker, ',')) {
        if (marker == "3P")
            result.threePhase = true;
        else if (marker == "CR2")
            result.currentRange = true;
        else if (marker == "OT1")
            result.hardwareOption = 1;
        else if (marker == "MB2")
            result.hardwareOption = 4;
        else if (marker == "BDG")
            result.hardwareOption = 5;
        else if (!marker.empty())
            return false;
    }
    config = result;
    return true;
}

} // namespace tezsim
