// Command line of tez-sim.
#pragma once

#include "answerfaults.h"
#include "modelconfig.h"

#include <array>
#include <cstdint>
#include <string>

struct SimOptions {
    std::string portDir; // empty: the program's default port directory
    int com = 2;
    int meterCom = 3; // 0: no multimeter
    tezsim::ModelConfig model;
    std::array<double, 3> loadOhms{200.0, 200.0, 200.0};
    std::uint64_t seed = 1;
    tezsim::FaultSettings faults;
    long long hangupAfterMs = -1; // -1: no hang-up
    long long downForMs = 0;      // 0: stays down until "back"
    bool verbose = false;
    bool trace = false;
    // Every line received, appended with its time; empty: none.
    std::string logFile;
};

enum class ParseOutcome { Run, Help, Version, Error };

// Fills Options from argv; on Error, Message says why.
ParseOutcome parseSimOptions(int argc, char** argv, SimOptions& options, std::string& message);
std::string simHelpText();
// "200" or "100,150,200": one resistance for every phase or one per phase.
bool parseLoadOhms(const std::string& text, std::array<double, 3>& ohms);
