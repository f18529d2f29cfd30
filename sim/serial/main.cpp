// tez-sim: a simulated TEZ power source and multimeter on pseudo-terminals.
#include "simoptions.h"
#include "simserver.h"

#include <cstdio>

int main(int argc, char** argv) {
    SimOptions Options;
    std::string Message;
    switch (ParseSimOptions(argc, argv, Options, Message)) {
    case ParseOutcome::Help:
        std::fputs(SimHelpText().c_str(), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "tez-sim: %s (see --help)\n", Message.c_str());
        return 2;
    case ParseOutcome::Run:
        break;
    }
    return SimServer(Options).Run();
}
