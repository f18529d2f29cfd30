// Enters the test program's own network namespace before main: QApplication
// and everything after it, ser2net and tez-sim among them, live in it.
#include "ser2netfixture.h"

namespace {

std::string enter() {
    std::string why;
    tezEnterPrivateNetwork(&why);
    return why;
}

const std::string problem = enter();

} // namespace

const std::string& privateNetworkProblem() {
    return problem;
}
