// What a simulated source is: identity, ratings and options. The ratings are
// what the model configuration commands ("setpower," ... "setmod,") write.
#pragma once

#include <string>
#include <vector>

namespace tezsim {

struct ModelConfig {
    std::string maker = "Korvan Zedededuro GmbH";
    std::string model = "TEZ-0400-PS";
    std::string serial = "123456";
    std::string revision = "3.08";
    bool threePhase = false;   // option "3P"
    bool currentRange = false; // option "CR2"
    // Hardware option code of "setopt,": 0 none, 1 "OT1", 4 "MB2", 5 "BDG".
    int hardwareOption = 0;
    double ratedPower = 500.0;   // W, per phase
    double maxVoltDc = 425.0;    // V
    double maxVoltAc = 300.0;    // V rms
    double ratedCurrent = 3.0;   // A rms, per phase
    double maxFrequency = 500.0; // Hz

    bool hasOt1() const { return hardwareOption == 1; }
    int phases() const { return threePhase ? 3 : 1; }
    // The "*opt?" answer: markers separated by commas, "0" for none.
    std::string optionList() const;
};

// A preset by name: "1p", "3p" or a model name of the family
// ("TEZ-0400-PS" ... "TEZ-6000-PS"). False for an unknown name.
bool presetConfig(const std::string& name, ModelConfig& config);
// Names presetConfig knows, for the help text.
std::vector<std::string> presetNames();

// Sets the options from a list such as "3P,CR2,OT1" (any order, empty for
// none). False, and Config unchanged, for an unknown marker.
bool applyOptionList(const std::string& list, ModelConfig& config);

} // namespace tezsim
