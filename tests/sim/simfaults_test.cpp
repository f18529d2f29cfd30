// Faults tez-sim plays on demand, from its command line and at run time, as
// the program sees them on the port.
#include "simline.h"
#include "simprocess.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// The identity the simulator gives without further arguments. It is compared whole where an answer
// runs into the next one.
const std::string IDN = "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08";

SimProcessOptions withArgs(std::vector<std::string> args) {
    SimProcessOptions options;
    options.extraArgs = std::move(args);
    return options;
}

// Send First, then ask Second: the first line read must be Second's answer,
// so First went unanswered.
void expectUnanswered(SimLine& line, const char* first, const char* second,
                      const std::string& secondAnswer) {
    line.send(first);
    EXPECT_EQ(line.ask(second), secondAnswer) << first << " was answered";
}

void expectGarbageBefore(const std::optional<std::string>& line, std::size_t count,
                         const std::string& answer) {
    ASSERT_TRUE(line.has_value());
    // The length is asserted first, because substr throws when count lies beyond the end of the
    // line.
    ASSERT_EQ(line->size(), count + answer.size()) << *line;
    EXPECT_EQ(line->substr(count), answer);
    // readLine splits only at CR LF together, so a lone CR or LF in the garbage would get through
    // it and has to be looked for here.
    EXPECT_EQ(line->substr(0, count).find_first_of("\r\n"), std::string::npos);
}

bool isGone(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself. With stat, a link left behind with a dead target would also
    // count as gone.
    return lstat(path.c_str(), &info) != 0;
}

} // namespace

TEST(SimFaults, FaultsFromTheCommandLine) {
    // Every row starts its own simulator, so the "every second answer" counters begin at zero.
    const struct {
        std::vector<std::string> args;
        std::function<void(SimLine&)> check;
    } cases[] = {
        {{"--no-status-answer"},
         [](SimLine& l) {
             expectUnanswered(l, "*tez?", "*opt?", "3P");
             expectUnanswered(l, "*TEZ?", "*opt?", "3P");
         }},
        {{"--delay", "300"},
         [](SimLine& l) {
             EXPECT_FALSE(l.ask("*opt?", 100).has_value()); // not before its time
             // The answer was late and not lost: the same query's text still arrives after the
             // first wait gave up.
             EXPECT_EQ(l.readLine(5000), "3P");
         }},
        {{"--drop-every", "2"},
         [](SimLine& l) {
             // Answers 1, 3 and 5 come through, 2 and 4 are dropped. Each expectUnanswered call
             // uses up two of them, one dropped and one given.
             EXPECT_EQ(l.ask("*opt?"), "3P");
             expectUnanswered(l, "*idn?", "*tez?", "0");
             expectUnanswered(l, "*idn?", "*opt?", "3P");
         }},
        {{"--garbage-every", "2"},
         [](SimLine& l) {
             EXPECT_EQ(l.ask("*opt?"), "3P");
             // The garbage stands in front of the second answer on the same line, and the third is
             // plain again.
             expectGarbageBefore(l.ask("*tez?"), 16, "0");
             EXPECT_EQ(l.ask("*opt?"), "3P");
         }},
        {{"--no-eol-every", "2"},
         [](SimLine& l) {
             EXPECT_EQ(l.ask("*opt?"), "3P");
             l.send("*idn?");
             EXPECT_EQ(l.ask("*tez?"), IDN + "0"); // the two answers run together
         }},
        {{"--answer-twice"},
         [](SimLine& l) {
             EXPECT_EQ(l.ask("*opt?"), "3P");
             EXPECT_EQ(l.readLine(5000), "3P");
             // A doubled answer costs the next query its own: *idn? gets nothing, then *tez? is
             // answered twice again. Both copies are read each time, or the second would be taken
             // for the answer to the following query.
             expectUnanswered(l, "*idn?", "*tez?", "0");
             EXPECT_EQ(l.readLine(5000), "0");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        SimProcess sim(withArgs(c.args));
        ASSERT_TRUE(sim.running()) << sim.error();
        SimLine line(sim.sourcePath());
        ASSERT_TRUE(line.isOpen());
        c.check(line);
    }
}

TEST(SimFaults, FaultsSwitchedAtRunTime) {
    SimProcess sim;
    ASSERT_TRUE(sim.running()) << sim.error();
    SimLine line(sim.sourcePath());
    ASSERT_TRUE(line.isOpen());

    // Only the status query goes silent; *opt? is still answered.
    EXPECT_EQ(sim.command("mute-status on"), "ok");
    expectUnanswered(line, "*tez?", "*opt?", "3P");
    EXPECT_EQ(sim.command("mute-status off"), "ok");
    EXPECT_EQ(line.ask("*tez?"), "0");

    EXPECT_EQ(sim.command("garbage 5"), "ok");
    expectGarbageBefore(line.ask("*opt?"), 5, "3P");

    EXPECT_EQ(sim.command("no-eol"), "ok");
    // readLine would wait in vain for the CR LF, so the raw bytes are collected for 200 ms. This
    // also empties the buffer, which keeps "3P" out of the next line.
    EXPECT_EQ(line.send("*opt?") ? line.readFor(200) : "", "3P");
    EXPECT_EQ(line.ask("*tez?"), "0"); // only the one answer lost its line end

    EXPECT_EQ(sim.command("delay 300"), "ok");
    EXPECT_FALSE(line.ask("*opt?", 100).has_value());
    EXPECT_EQ(line.readLine(5000), "3P");
    EXPECT_EQ(sim.command("drop 1"), "ok");
    EXPECT_FALSE(line.ask("*opt?", 150).has_value());
    EXPECT_EQ(sim.command("clear"), "ok");
    // The wait is shorter than the 300 ms set above, so an answer in time shows that no delay is
    // left after "clear".
    EXPECT_EQ(line.ask("*opt?", 150), "3P");

    // rfind with position 0 matches only at the start, so the reply has to begin with "error: ".
    // Zero and negative counts are refused, and so is an argument to answer-twice.
    for (const char* bad :
         {"delay abc", "drop -1", "mute-status maybe", "answer-twice 2", "bogus", "garbage 0"})
        EXPECT_EQ(sim.command(bad).rfind("error: ", 0), 0u) << bad;
}

TEST(SimFaults, HangUpAndComeBack) {
    SimProcess sim;
    ASSERT_TRUE(sim.running()) << sim.error();
    // The meter has a link of its own and is opened before the hangup, to show that only the
    // source's line drops.
    SimLine meter(sim.meterPath());
    {
        SimLine line(sim.sourcePath());
        ASSERT_TRUE(line.isOpen());
        EXPECT_EQ(sim.command("hangup"), "ok");
        EXPECT_TRUE(line.waitHangup());
        // Like an unplugged adapter: its name goes too, so the closed
        // pseudo-terminal's number cannot lead another program to a new one.
        EXPECT_TRUE(isGone(sim.sourcePath()));
        EXPECT_FALSE(SimLine(sim.sourcePath()).isOpen());
        EXPECT_EQ(meter.ask("READ?"), "+0.00000E+00"); // the meter stays
    }
    EXPECT_EQ(sim.command("back").rfind("ok /dev/pts/", 0), 0u);
    // A new SimLine is needed, because the old descriptor belongs to the closed pseudo-terminal
    // and does not follow the link to the new one.
    SimLine again(sim.sourcePath());
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(again.ask("*opt?"), "3P");

    // Coming back by itself after a time.
    EXPECT_EQ(sim.command("hangup 200"), "ok");
    EXPECT_TRUE(again.waitHangup());
    // waitForPath follows the link, so it waits for a target that exists and not just for the
    // name.
    EXPECT_TRUE(waitForPath(sim.sourcePath(), true));
    EXPECT_EQ(SimLine(sim.sourcePath()).ask("*opt?"), "3P");
}

TEST(SimFaults, HangUpFromTheCommandLine) {
    // The 800 ms have to cover opening the link below, as the hangup must find the line open. The
    // port returns 300 ms later without a command.
    SimProcess sim(withArgs({"--hangup-after", "800", "--down-for", "300"}));
    ASSERT_TRUE(sim.running()) << sim.error();
    SimLine line(sim.sourcePath());
    ASSERT_TRUE(line.isOpen());
    EXPECT_TRUE(line.waitHangup(5000));
    EXPECT_TRUE(waitForPath(sim.sourcePath(), true));
    EXPECT_EQ(SimLine(sim.sourcePath()).ask("*opt?"), "3P");
}
