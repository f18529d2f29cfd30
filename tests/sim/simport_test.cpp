// tez-sim as the program meets it: a child process with COM links in a port
// directory, spoken to through the pty the link points at.
#include "simline.h"
#include "simprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct FormatCase {
    std::string query;
    const char* pattern; // nullptr: no answer
};

// Five characters of number, blanks included, and then the unit. A text that is one character
// longer or shorter fails the match.
const char* const VOLTS = "^[ 0-9.-]{5}V$";
// The optional m is for currents below a tenth of an ampere, which are answered in milliamperes.
const char* const AMPERES = "^[ 0-9.-]{5}m?A$";
const char* const WATTS = "^[ 0-9.-]{5}W$";
const char* const PLAIN = "^[ 0-9.-]{5}$";
// These answers are not padded to five characters, so their length varies with the value.
const char* const ONE_DECIMAL = "^-?[0-9]{1,3}\\.[0-9]$";
const char* const SWITCH = "^[01]$";

void expectFormats(SimLine& line, const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        if (!c.pattern) {
            // Unanswered: the next line is the answer to the query after it.
            line.send(c.query);
            // Only the start of the identity is compared, as the model name in it differs between
            // the sources. Had the query been answered, its answer would be read here instead.
            EXPECT_EQ(line.ask("*idn?").value_or("").substr(0, 6), "Korvan") << c.query;
            continue;
        }
        const auto answer = line.ask(c.query);
        // Stops this helper at the first missing answer; the calling test goes on.
        ASSERT_TRUE(answer.has_value()) << c.query;
        EXPECT_TRUE(std::regex_match(*answer, std::regex(c.pattern)))
            << c.query << " answered '" << *answer << "'";
    }
}

std::vector<FormatCase> phaseCases(const std::string& meas, const std::string& sour,
                                   const std::string& gain, bool present) {
    // For a phase the source does not have, every pattern becomes nullptr, which turns the whole
    // table into queries that must stay unanswered.
    const auto p = [present](const char* pattern) { return present ? pattern : nullptr; };
    // The eight measuring queries have to stay in front, since the caller removes them by position
    // for phase 1.
    const std::vector<std::pair<std::string, const char*>> rows = {
        {meas + "volt?", p(VOLTS)},       {meas + "curr?", p(AMPERES)},
        {meas + "pow?", p(WATTS)},        {meas + "va?", p("^[ 0-9.-]{5}VA$")},
        {meas + "currp?", p(AMPERES)},    {meas + "pfact?", p(PLAIN)},
        {meas + "cfact?", p(PLAIN)},      {meas + "revpow?", p(WATTS)},
        {sour + "voltac?", p(VOLTS)},     {sour + "voltdc?", p(VOLTS)},
        {sour + "curr?", p(AMPERES)},     {sour + "freq?", p("^[ 0-9.]{5}Hz$")},
        {sour + "phas?", p(ONE_DECIMAL)}, {gain + "?", p(ONE_DECIMAL)},
    };
    std::vector<FormatCase> cases;
    for (const auto& [query, pattern] : rows)
        cases.push_back({query, pattern});
    return cases;
}

// The last two queries belong to the options OT1 and CR2. Neither source is started with them, so
// no answer may come.
const std::vector<FormatCase> COMMON = {
    {"*tez?", "^[0-9]+$"},      {"outp:stat?", SWITCH},
    {"wave:STAT?", SWITCH},     {"outp:phason?", SWITCH},
    {"outp:aux?", SWITCH},      {"Sour:powmax?", WATTS},
    {"sour:currmax?", AMPERES}, {"sour:currtime?", "^[ 0-9.]{5}s$"},
    {"outp:ot1?", nullptr},     {"Sour:currrng?", nullptr},
};

} // namespace

TEST(SimPort, AnswerFormatsOfAOnePhaseAndAThreePhaseSource) {
    // Both sources get the same queries. The one-phase source must stay silent for phases 2 and 3
    // instead of answering with zeros, as a stray answer would be read for the next query.
    for (const bool threePhase : {false, true}) {
        SCOPED_TRACE(threePhase ? "3p" : "1p");
        SimProcessOptions options;
        options.model = threePhase ? "3p" : "1p";
        SimProcess sim(options);
        ASSERT_TRUE(sim.running()) << sim.error();
        SimLine line(sim.sourcePath());
        ASSERT_TRUE(line.isOpen());
        EXPECT_EQ(line.ask("*idn?"), std::string("Korvan Zedededuro GmbH,") +
                                         (threePhase ? "TEZ-1500-PS" : "TEZ-0400-PS") +
                                         ",123456,3.08");
        EXPECT_EQ(line.ask("*opt?"), threePhase ? "3P" : "0");
        // Switched on before the formats are checked, so the measuring queries return real values
        // and not just zeros.
        ASSERT_TRUE(line.send("OUTP,1"));
        expectFormats(line, COMMON);
        expectFormats(line, phaseCases("meas:", "Sour:", "wave:gain", true));
        for (const char* n : {"1", "2", "3"}) {
            // Phase 1 exists on both sources, phases 2 and 3 only on the three-phase one.
            const bool present = threePhase || std::string(n) == "1";
            auto cases = phaseCases(std::string("meas") + n + ":", std::string("Sour") + n + ":",
                                    std::string("wave:gain") + n, present);
            if (std::string(n) == "1")
                cases.erase(cases.begin(), cases.begin() + 8); // "meas1:" is not sent
            expectFormats(line, cases);
        }
        // Output on: the load model's values.
        EXPECT_NEAR(std::strtod(line.ask("meas:volt?").value_or("").c_str(), nullptr), 230.0, 0.3);
    }
}

TEST(SimPort, SettingsReadBackAndRefusalsThroughThePort) {
    SimProcess sim;
    ASSERT_TRUE(sim.running()) << sim.error();
    SimLine line(sim.sourcePath());
    ASSERT_TRUE(line.isOpen());
    line.send("SOUR:VOLTAC,115");
    // The degree sign is sent as the single byte B0. It makes the value unreadable as a number, so
    // phase 2 keeps its 120.0 below, just as the percent sign leaves the gain at 100.0.
    line.send("SOUR2:PHAS,100.0\xB0"); // the program's per-phase field with its "°"
    line.send("WAVE:GAIN1,50.0%");
    line.send("SOUR:CURR,0.0125");
    line.send("FOO:BAR,1");
    EXPECT_EQ(line.ask("Sour:voltac?"), "115.0V");
    EXPECT_EQ(line.ask("Sour2:phas?"), "120.0");
    EXPECT_EQ(line.ask("wave:gain1?"), "100.0");
    EXPECT_EQ(line.ask("Sour:curr?"), "12.50mA");
    // Lines ended CR LF are taken too.
    line.send("SOUR:FREQ,60\r");
    EXPECT_EQ(line.ask("Sour:freq?"), "60.00Hz");
    // Five queries were answered, FOO:BAR is the unknown line, and the phase and gain lines with
    // their signs are the two rejected ones.
    EXPECT_EQ(sim.command("stats"), "ok answers=5 unknown=1 rejected=2 meter-unknown=0");
}

TEST(SimPort, MultimeterMeasuresTheSourceOutput) {
    SimProcess sim;
    ASSERT_TRUE(sim.running()) << sim.error();
    SimLine source(sim.sourcePath());
    SimLine meter(sim.meterPath());
    ASSERT_TRUE(source.isOpen() && meter.isOpen());
    // Sign, one digit, five decimals and a signed two-digit exponent, as in +2.30000E+02.
    const std::regex scpi("^[+-][0-9]\\.[0-9]{5}E[+-][0-9]{2}$");
    // Checks the form and returns the number. An answer that is missing fails the match, and the
    // number is then 0.
    const auto read = [&](const char* query) {
        const std::string answer = meter.ask(query).value_or("");
        EXPECT_TRUE(std::regex_match(answer, scpi)) << query << " answered '" << answer << "'";
        return std::strtod(answer.c_str(), nullptr);
    };
    EXPECT_EQ(read("READ?"), 0.0); // output off
    // A direct voltage next to the 230 V AC gives the two functions clearly different readings, so
    // a mix-up shows.
    source.send("SOUR:VOLTDC,12");
    source.send("OUTP,1");
    EXPECT_NEAR(read("MEAS:VOLT:AC?"), 230.0, 0.05);
    EXPECT_NEAR(read("READ?"), 230.0, 0.05); // MEAS chose the AC function
    meter.send(":SENS:FUNC 'VOLT:DC'");
    EXPECT_NEAR(read("READ?"), 12.0, 0.01);
    meter.send(":SENS:FUNC 'VOLT:AC'");
    EXPECT_NEAR(read("READ?"), 230.0, 0.05);
    // The function was last set to AC, but a MEAS query measures what it names.
    EXPECT_NEAR(read("MEAS:VOLT:DC?"), 12.0, 0.01);
}

TEST(SimPort, DownloadedSequenceRunsOnTheSimulatorsClock) {
    SimProcess sim;
    ASSERT_TRUE(sim.running()) << sim.error();
    SimLine line(sim.sourcePath());
    ASSERT_TRUE(line.isOpen());
    // Each row of five lines is one step, and its code comes last because the values before it
    // belong to it. Two steps of 100 ms with different voltages are followed by the closing 255
    // row.
    for (const char* command :
         {"SEQ:TIME,00.00.00.100", "SEQ:VAL3,50", "SEQ:VAL1,100", "SEQ:VAL2,0", "SEQ:NEW,4",
          "SEQ:TIME,00.00.00.100", "SEQ:VAL3,50", "SEQ:VAL1,120", "SEQ:VAL2,0", "SEQ:SET,4",
          "SEQ:TIME,00.00.00.000", "SEQ:VAL3,50", "SEQ:VAL1,0", "SEQ:VAL2,0", "SEQ:SET,255",
          "SEQ:CNT,1", "SEQ:GO,1"})
        line.send(command);
    // This has to be asked within the first 100 ms, while step one still holds its 100 V. Here
    // real time runs, unlike in the tests that set the model's clock.
    EXPECT_EQ(line.ask("Sour:voltac?"), "100.0V");
    bool ended = false;
    // Bounds the polling, so a sequence that never ends fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A query without an answer does not equal "0", so the loop simply asks again.
        ended = line.ask("SEQ:STAT?") == "0";
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(line.ask("Sour:voltac?"), "120.0V");
}

TEST(SimPort, LinksDisappearWhenTheSimulatorEnds) {
    // The 0 is no signal but stands for ending the simulator with its "quit" command.
    for (const int signal : {SIGTERM, SIGINT, 0}) {
        SimProcess sim;
        ASSERT_TRUE(sim.running()) << sim.error();
        const std::string source = sim.sourcePath(), meter = sim.meterPath();
        struct stat info {};
        // Shows that the link was there at first, otherwise its absence at the end would prove
        // nothing.
        ASSERT_EQ(lstat(meter.c_str(), &info), 0);
        int status = 0;
        if (signal == 0) {
            EXPECT_EQ(sim.command("quit"), "ok");
            // SIGCONT does not end a running process, so the status is the one "quit" produced.
            status = sim.stop(SIGCONT); // collects the exit of "quit"
        } else {
            status = sim.stop(signal);
        }
        // Death by the signal itself would not count: the simulator has to catch it, remove its
        // links and exit with 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal;
        EXPECT_NE(lstat(source.c_str(), &info), 0) << signal;
        EXPECT_NE(lstat(meter.c_str(), &info), 0) << signal;
    }
}

TEST(SimPort, ReplacesAStaleLinkButNeverAUsersEntry) {
    // A writable array, because mkdtemp puts the final name in place of the X characters.
    char templateText[] = "/tmp/tez-sim-dir.XXXXXX";
    ASSERT_NE(mkdtemp(templateText), nullptr);
    const std::string dir = templateText;
    // The remains of a simulator that ended without cleaning up: a COM link to a pseudo-terminal
    // that is not there.
    ASSERT_EQ(symlink("/dev/pts/9999", (dir + "/COM2").c_str()), 0);
    // A regular file under a COM name stands for something the user put there.
    const int file = open((dir + "/COM3").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    close(file);
    {
        SimProcessOptions options;
        options.portDir = dir;
        options.meterCom = 0;
        SimProcess sim(options);
        ASSERT_TRUE(sim.running()) << sim.error();
        // Opening works only if the link now leads to a live pseudo-terminal.
        EXPECT_TRUE(SimLine(sim.sourcePath()).isOpen()); // re-pointed at the new pty
    }
    {
        SimProcessOptions options;
        options.portDir = dir;
        options.com = 3;
        options.meterCom = 0;
        SimProcess sim(options);
        // With the name taken by a file, the simulator gives up starting and leaves the file as it
        // is.
        EXPECT_FALSE(sim.running());
        struct stat info {};
        EXPECT_EQ(lstat((dir + "/COM3").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
    }
    // rmdir removes only an empty directory, so the file goes first.
    unlink((dir + "/COM3").c_str());
    rmdir(dir.c_str());
}
