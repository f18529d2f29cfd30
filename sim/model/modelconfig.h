// What a simulated source is: identity, ratings and options. The ratings are
// what the model configuration commands ("setpower," ... "setmod,") write.
#pragma once

#include <string>
#include <vector>

namespace tezsim {

struct ModelConfig {
    std::string Maker = "Korvan Zedededuro GmbH";
    std::string Model = "TEZ-0400-PS";
    std::string Serial = "123456";
    std::string Revision = "3.08";
    bool ThreePhase = false;   // option "3P"
    bool CurrentRange = false; // option "CR2"
    // Hardware option code of "setopt,": 0 none, 1 "OT1", 4 "MB2", 5 "BDG".
    int HardwareOption = 0;
    double RatedPower = 500.0;   // W, per phase
    double MaxVoltDc = 425.0;    // V
    double MaxVoltAc = 300.0;    // V rms
    double RatedCurrent = 3.0;   // A rms, per phase
    double MaxFrequency = 500.0; // Hz

    bool HasOt1() const { return HardwareOption == 1; }
    int Phases() const { return ThreePhase ? 3 : 1; }
    // The "*opt?" answer: markers separated by commas, "0" for none.
    std::string OptionList() const;
};

// A preset by name: "1p", "3p" or a model name of the family
// ("TEZ-0400-PS" ... "TEZ-6000-PS"). False for an unknown name.
bool PresetConfig(const std::string& Name, ModelConfig& Config);
// Names PresetConfig knows, for the help text.
std::vector<std::string> PresetNames();

// Sets the options from a list such as "3P,CR2,OT1" (any order, empty for
// none). False, and Config unchanged, for an unknown marker.
bool ApplyOptionList(const std::string& List, ModelConfig& Config);

} // namespace tezsim
