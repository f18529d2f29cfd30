// An end-to-end test whose program or tez-sim is missing fails and says why;
// it never passes by skipping.
#include "required.h"
#include "simprocess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

void needsAProgramThatIsNotBuilt() {
    ASSERT_TRUE(isBuilt(QStringLiteral("/nonexistent/app/tez-control")));
}

void needsASimulatorThatCannotStart() {
    SimProcessOptions options;
    options.binary = "/nonexistent/sim/tez-sim";
    options.startTimeoutMs = 2000;
    const SimProcess sim(options);
    ASSERT_TRUE(isStarted(sim));
}

TEST(RequiredPeers, AMissingProgramOrSimulatorFailsTheTestWithTheReason) {
    EXPECT_FATAL_FAILURE(needsAProgramThatIsNotBuilt(),
                         "/nonexistent/app/tez-control is not built");
    EXPECT_FATAL_FAILURE(needsASimulatorThatCannotStart(), "tez-sim did not start: ");
    const SimProcess sim;
    EXPECT_TRUE(isStarted(sim));
}

} // namespace
