// tez-sim: a simulated TEZ power source and multimeter on pseudo-terminals.
#include "simoptions.h"
#include "simserver.h"

#include <cstdio>

// Help and version print to stdout and exit with 0, while a bad option prints to stderr and exits
// with 2. Only Run leaves the switch, and the server's result then becomes the exit code.
int main(int argc, char** argv) {
    SimOptions options;
    std::string message;
    switch (parseSimOptions(argc, argv, options, message)) {
    case ParseOutcome::Help:
        std::fputs(simHelpText().c_str(), stdout);
        return 0;
    case ParseOutcome::Version:
        std::printf("tez-sim (TEZ Control) %s\n", TEZ_VERSION);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "tez-sim: %s (see --help)\n", message.c_str());
        return 2;
    case ParseOutcome::Run:
        break;
    }
    return SimServer(options).run();
}
