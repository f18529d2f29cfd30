// Command line of tez-sim.
#pragma once

#include "answerfaults.h"
#include "modelconfig.h"

#include <array>
#include <cstdint>
#include <string>

struct SimOptions {
    std::string PortDir; // empty: the program's default port directory
    int Com = 2;
    int MeterCom = 3; // 0: no multimeter
    tezsim::ModelConfig Model;
    std::array<double, 3> LoadOhms{200.0, 200.0, 200.0};
    std::uint64_t Seed = 1;
    tezsim::FaultSettings Faults;
    long long HangupAfterMs = -1; // -1: no hang-up
    long long DownForMs = 0;      // 0: stays down until "back"
    bool Verbose = false;
    bool Trace = false;
};

enum class ParseOutcome { Run, Help, Error };

// Fills Options from argv; on Error, Message says why.
ParseOutcome ParseSimOptions(int argc, char** argv, SimOptions& Options, std::string& Message);
std::string SimHelpText();
// "200" or "100,150,200": one resistance for every phase or one per phase.
bool ParseLoadOhms(const std::string& Text, std::array<double, 3>& Ohms);
