// Faults tez-sim plays on demand, from its command line and at run time, as
// the program sees them on the port.
#include "simline.h"
#include "simprocess.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

const std::string IDN = "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08";

SimProcessOptions WithArgs(std::vector<std::string> Args) {
    SimProcessOptions Options;
    Options.ExtraArgs = std::move(Args);
    return Options;
}

// Send First, then ask Second: the first line read must be Second's answer,
// so First went unanswered.
void ExpectUnanswered(SimLine& Line, const char* First, const char* Second,
                      const std::string& SecondAnswer) {
    Line.Send(First);
    EXPECT_EQ(Line.Ask(Second), SecondAnswer) << First << " was answered";
}

void ExpectGarbageBefore(const std::optional<std::string>& Line, std::size_t Count,
                         const std::string& Answer) {
    ASSERT_TRUE(Line.has_value());
    ASSERT_EQ(Line->size(), Count + Answer.size()) << *Line;
    EXPECT_EQ(Line->substr(Count), Answer);
    EXPECT_EQ(Line->substr(0, Count).find_first_of("\r\n"), std::string::npos);
}

bool IsDangling(const std::string& Path) {
    struct stat Info {};
    return lstat(Path.c_str(), &Info) == 0 && stat(Path.c_str(), &Info) != 0;
}

} // namespace

TEST(SimFaults, FaultsFromTheCommandLine) {
    const struct {
        std::vector<std::string> Args;
        std::function<void(SimLine&)> Check;
    } Cases[] = {
        {{"--no-status-answer"},
         [](SimLine& L) {
             ExpectUnanswered(L, "*tez?", "*opt?", "3P");
             ExpectUnanswered(L, "*TEZ?", "*opt?", "3P");
         }},
        {{"--delay", "300"},
         [](SimLine& L) {
             EXPECT_FALSE(L.Ask("*opt?", 100).has_value()); // not before its time
             EXPECT_EQ(L.ReadLine(5000), "3P");
         }},
        {{"--drop-every", "2"},
         [](SimLine& L) {
             EXPECT_EQ(L.Ask("*opt?"), "3P");
             ExpectUnanswered(L, "*idn?", "*tez?", "0");
             ExpectUnanswered(L, "*idn?", "*opt?", "3P");
         }},
        {{"--garbage-every", "2"},
         [](SimLine& L) {
             EXPECT_EQ(L.Ask("*opt?"), "3P");
             ExpectGarbageBefore(L.Ask("*tez?"), 16, "0");
             EXPECT_EQ(L.Ask("*opt?"), "3P");
         }},
        {{"--no-eol-every", "2"},
         [](SimLine& L) {
             EXPECT_EQ(L.Ask("*opt?"), "3P");
             L.Send("*idn?");
             EXPECT_EQ(L.Ask("*tez?"), IDN + "0"); // the two answers run together
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Args.front());
        SimProcess Sim(WithArgs(C.Args));
        ASSERT_TRUE(Sim.Running()) << Sim.Error();
        SimLine Line(Sim.SourcePath());
        ASSERT_TRUE(Line.IsOpen());
        C.Check(Line);
    }
}

TEST(SimFaults, FaultsSwitchedAtRunTime) {
    SimProcess Sim;
    ASSERT_TRUE(Sim.Running()) << Sim.Error();
    SimLine Line(Sim.SourcePath());
    ASSERT_TRUE(Line.IsOpen());

    EXPECT_EQ(Sim.Command("mute-status on"), "ok");
    ExpectUnanswered(Line, "*tez?", "*opt?", "3P");
    EXPECT_EQ(Sim.Command("mute-status off"), "ok");
    EXPECT_EQ(Line.Ask("*tez?"), "0");

    EXPECT_EQ(Sim.Command("garbage 5"), "ok");
    ExpectGarbageBefore(Line.Ask("*opt?"), 5, "3P");

    EXPECT_EQ(Sim.Command("no-eol"), "ok");
    EXPECT_EQ(Line.Send("*opt?") ? Line.ReadFor(200) : "", "3P");
    EXPECT_EQ(Line.Ask("*tez?"), "0"); // only the one answer lost its line end

    EXPECT_EQ(Sim.Command("delay 300"), "ok");
    EXPECT_FALSE(Line.Ask("*opt?", 100).has_value());
    EXPECT_EQ(Line.ReadLine(5000), "3P");
    EXPECT_EQ(Sim.Command("drop 1"), "ok");
    EXPECT_FALSE(Line.Ask("*opt?", 150).has_value());
    EXPECT_EQ(Sim.Command("clear"), "ok");
    EXPECT_EQ(Line.Ask("*opt?", 150), "3P");

    for (const char* Bad : {"delay abc", "drop -1", "mute-status maybe", "bogus", "garbage 0"})
        EXPECT_EQ(Sim.Command(Bad).rfind("error: ", 0), 0u) << Bad;
}

TEST(SimFaults, HangUpAndComeBack) {
    SimProcess Sim;
    ASSERT_TRUE(Sim.Running()) << Sim.Error();
    SimLine Meter(Sim.MeterPath());
    {
        SimLine Line(Sim.SourcePath());
        ASSERT_TRUE(Line.IsOpen());
        EXPECT_EQ(Sim.Command("hangup"), "ok");
        EXPECT_TRUE(Line.WaitHangup());
        EXPECT_TRUE(IsDangling(Sim.SourcePath())); // like an unplugged adapter
        EXPECT_FALSE(SimLine(Sim.SourcePath()).IsOpen());
        EXPECT_EQ(Meter.Ask("READ?"), "+0.00000E+00"); // the meter stays
    }
    EXPECT_EQ(Sim.Command("back").rfind("ok /dev/pts/", 0), 0u);
    SimLine Again(Sim.SourcePath());
    ASSERT_TRUE(Again.IsOpen());
    EXPECT_EQ(Again.Ask("*opt?"), "3P");

    // Coming back by itself after a time.
    EXPECT_EQ(Sim.Command("hangup 200"), "ok");
    EXPECT_TRUE(Again.WaitHangup());
    EXPECT_TRUE(WaitForPath(Sim.SourcePath(), true));
    EXPECT_EQ(SimLine(Sim.SourcePath()).Ask("*opt?"), "3P");
}

TEST(SimFaults, HangUpFromTheCommandLine) {
    SimProcess Sim(WithArgs({"--hangup-after", "800", "--down-for", "300"}));
    ASSERT_TRUE(Sim.Running()) << Sim.Error();
    SimLine Line(Sim.SourcePath());
    ASSERT_TRUE(Line.IsOpen());
    EXPECT_TRUE(Line.WaitHangup(5000));
    EXPECT_TRUE(WaitForPath(Sim.SourcePath(), true));
    EXPECT_EQ(SimLine(Sim.SourcePath()).Ask("*opt?"), "3P");
}
