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
    std::string Query;
    const char* Pattern; // nullptr: no answer
};

const char* const VOLTS = "^[ 0-9.-]{5}V$";
const char* const AMPERES = "^[ 0-9.-]{5}m?A$";
const char* const WATTS = "^[ 0-9.-]{5}W$";
const char* const PLAIN = "^[ 0-9.-]{5}$";
const char* const ONE_DECIMAL = "^-?[0-9]{1,3}\\.[0-9]$";
const char* const SWITCH = "^[01]$";

void ExpectFormats(SimLine& Line, const std::vector<FormatCase>& Cases) {
    for (const FormatCase& C : Cases) {
        if (!C.Pattern) {
            // Unanswered: the next line is the answer to the query after it.
            Line.Send(C.Query);
            EXPECT_EQ(Line.Ask("*idn?").value_or("").substr(0, 6), "Korvan") << C.Query;
            continue;
        }
        const auto Answer = Line.Ask(C.Query);
        ASSERT_TRUE(Answer.has_value()) << C.Query;
        EXPECT_TRUE(std::regex_match(*Answer, std::regex(C.Pattern)))
            << C.Query << " answered '" << *Answer << "'";
    }
}

std::vector<FormatCase> PhaseCases(const std::string& Meas, const std::string& Sour,
                                   const std::string& Gain, bool Present) {
    const auto P = [Present](const char* Pattern) { return Present ? Pattern : nullptr; };
    const std::vector<std::pair<std::string, const char*>> Rows = {
        {Meas + "volt?", P(VOLTS)},       {Meas + "curr?", P(AMPERES)},
        {Meas + "pow?", P(WATTS)},        {Meas + "va?", P("^[ 0-9.-]{5}VA$")},
        {Meas + "currp?", P(AMPERES)},    {Meas + "pfact?", P(PLAIN)},
        {Meas + "cfact?", P(PLAIN)},      {Meas + "revpow?", P(WATTS)},
        {Sour + "voltac?", P(VOLTS)},     {Sour + "voltdc?", P(VOLTS)},
        {Sour + "curr?", P(AMPERES)},     {Sour + "freq?", P("^[ 0-9.]{5}Hz$")},
        {Sour + "phas?", P(ONE_DECIMAL)}, {Gain + "?", P(ONE_DECIMAL)},
    };
    std::vector<FormatCase> Cases;
    for (const auto& [Query, Pattern] : Rows)
        Cases.push_back({Query, Pattern});
    return Cases;
}

const std::vector<FormatCase> COMMON = {
    {"*tez?", "^[0-9]+$"},      {"outp:stat?", SWITCH},
    {"wave:STAT?", SWITCH},     {"outp:phason?", SWITCH},
    {"outp:aux?", SWITCH},      {"Sour:powmax?", WATTS},
    {"sour:currmax?", AMPERES}, {"sour:currtime?", "^[ 0-9.]{5}s$"},
    {"outp:ot1?", nullptr},     {"Sour:currrng?", nullptr},
};

} // namespace

TEST(SimPort, AnswerFormatsOfAOnePhaseAndAThreePhaseSource) {
    for (const bool ThreePhase : {false, true}) {
        SCOPED_TRACE(ThreePhase ? "3p" : "1p");
        SimProcessOptions Options;
        Options.Model = ThreePhase ? "3p" : "1p";
        SimProcess Sim(Options);
        ASSERT_TRUE(Sim.Running()) << Sim.Error();
        SimLine Line(Sim.SourcePath());
        ASSERT_TRUE(Line.IsOpen());
        EXPECT_EQ(Line.Ask("*idn?"), std::string("Korvan Zedededuro GmbH,") +
                                         (ThreePhase ? "TEZ-1500-PS" : "TEZ-0400-PS") +
                                         ",123456,3.08");
        EXPECT_EQ(Line.Ask("*opt?"), ThreePhase ? "3P" : "0");
        ASSERT_TRUE(Line.Send("OUTP,1"));
        ExpectFormats(Line, COMMON);
        ExpectFormats(Line, PhaseCases("meas:", "Sour:", "wave:gain", true));
        for (const char* N : {"1", "2", "3"}) {
            const bool Present = ThreePhase || std::string(N) == "1";
            auto Cases = PhaseCases(std::string("meas") + N + ":", std::string("Sour") + N + ":",
                                    std::string("wave:gain") + N, Present);
            if (std::string(N) == "1")
                Cases.erase(Cases.begin(), Cases.begin() + 8); // "meas1:" is not sent
            ExpectFormats(Line, Cases);
        }
        // Output on: the load model's values.
        EXPECT_NEAR(std::strtod(Line.Ask("meas:volt?").value_or("").c_str(), nullptr), 230.0, 0.3);
    }
}

TEST(SimPort, SettingsReadBackAndRefusalsThroughThePort) {
    SimProcess Sim;
    ASSERT_TRUE(Sim.Running()) << Sim.Error();
    SimLine Line(Sim.SourcePath());
    ASSERT_TRUE(Line.IsOpen());
    Line.Send("SOUR:VOLTAC,115");
    Line.Send("SOUR2:PHAS,100.0\xB0"); // the program's per-phase field with its "°"
    Line.Send("WAVE:GAIN1,50.0%");
    Line.Send("SOUR:CURR,0.0125");
    Line.Send("FOO:BAR,1");
    EXPECT_EQ(Line.Ask("Sour:voltac?"), "115.0V");
    EXPECT_EQ(Line.Ask("Sour2:phas?"), "120.0");
    EXPECT_EQ(Line.Ask("wave:gain1?"), "100.0");
    EXPECT_EQ(Line.Ask("Sour:curr?"), "12.50mA");
    // Lines ended CR LF are taken too.
    Line.Send("SOUR:FREQ,60\r");
    EXPECT_EQ(Line.Ask("Sour:freq?"), "60.00Hz");
    EXPECT_EQ(Sim.Command("stats"), "ok answers=5 unknown=1 rejected=2 meter-unknown=0");
}

TEST(SimPort, MultimeterMeasuresTheSourceOutput) {
    SimProcess Sim;
    ASSERT_TRUE(Sim.Running()) << Sim.Error();
    SimLine Source(Sim.SourcePath());
    SimLine Meter(Sim.MeterPath());
    ASSERT_TRUE(Source.IsOpen() && Meter.IsOpen());
    const std::regex Scpi("^[+-][0-9]\\.[0-9]{5}E[+-][0-9]{2}$");
    const auto Read = [&](const char* Query) {
        const std::string Answer = Meter.Ask(Query).value_or("");
        EXPECT_TRUE(std::regex_match(Answer, Scpi)) << Query << " answered '" << Answer << "'";
        return std::strtod(Answer.c_str(), nullptr);
    };
    EXPECT_EQ(Read("READ?"), 0.0); // output off
    Source.Send("SOUR:VOLTDC,12");
    Source.Send("OUTP,1");
    EXPECT_NEAR(Read("MEAS:VOLT:AC?"), 230.0, 0.05);
    EXPECT_NEAR(Read("READ?"), 230.0, 0.05); // MEAS chose the AC function
    Meter.Send(":SENS:FUNC 'VOLT:DC'");
    EXPECT_NEAR(Read("READ?"), 12.0, 0.01);
    Meter.Send(":SENS:FUNC 'VOLT:AC'");
    EXPECT_NEAR(Read("READ?"), 230.0, 0.05);
    EXPECT_NEAR(Read("MEAS:VOLT:DC?"), 12.0, 0.01);
}

TEST(SimPort, DownloadedSequenceRunsOnTheSimulatorsClock) {
    SimProcess Sim;
    ASSERT_TRUE(Sim.Running()) << Sim.Error();
    SimLine Line(Sim.SourcePath());
    ASSERT_TRUE(Line.IsOpen());
    for (const char* Command :
         {"SEQ:TIME,00.00.00.100", "SEQ:VAL3,50", "SEQ:VAL1,100", "SEQ:VAL2,0", "SEQ:NEW,4",
          "SEQ:TIME,00.00.00.100", "SEQ:VAL3,50", "SEQ:VAL1,120", "SEQ:VAL2,0", "SEQ:SET,4",
          "SEQ:TIME,00.00.00.000", "SEQ:VAL3,50", "SEQ:VAL1,0", "SEQ:VAL2,0", "SEQ:SET,255",
          "SEQ:CNT,1", "SEQ:GO,1"})
        Line.Send(Command);
    EXPECT_EQ(Line.Ask("Sour:voltac?"), "100.0V");
    bool Ended = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Ended && std::chrono::steady_clock::now() < Deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Ended = Line.Ask("SEQ:STAT?") == "0";
    }
    EXPECT_TRUE(Ended);
    EXPECT_EQ(Line.Ask("Sour:voltac?"), "120.0V");
}

TEST(SimPort, LinksDisappearWhenTheSimulatorEnds) {
    for (const int Signal : {SIGTERM, SIGINT, 0}) {
        SimProcess Sim;
        ASSERT_TRUE(Sim.Running()) << Sim.Error();
        const std::string Source = Sim.SourcePath(), Meter = Sim.MeterPath();
        struct stat Info {};
        ASSERT_EQ(lstat(Meter.c_str(), &Info), 0);
        int Status = 0;
        if (Signal == 0) {
            EXPECT_EQ(Sim.Command("quit"), "ok");
            Status = Sim.Stop(SIGCONT); // collects the exit of "quit"
        } else {
            Status = Sim.Stop(Signal);
        }
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Signal;
        EXPECT_NE(lstat(Source.c_str(), &Info), 0) << Signal;
        EXPECT_NE(lstat(Meter.c_str(), &Info), 0) << Signal;
    }
}

TEST(SimPort, ReplacesAStaleLinkButNeverAUsersEntry) {
    char Template[] = "/tmp/tez-sim-dir.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    const std::string Dir = Template;
    ASSERT_EQ(symlink("/dev/pts/9999", (Dir + "/COM2").c_str()), 0);
    const int File = open((Dir + "/COM3").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(File, 0);
    close(File);
    {
        SimProcessOptions Options;
        Options.PortDir = Dir;
        Options.MeterCom = 0;
        SimProcess Sim(Options);
        ASSERT_TRUE(Sim.Running()) << Sim.Error();
        EXPECT_TRUE(SimLine(Sim.SourcePath()).IsOpen()); // re-pointed at the new pty
    }
    {
        SimProcessOptions Options;
        Options.PortDir = Dir;
        Options.Com = 3;
        Options.MeterCom = 0;
        SimProcess Sim(Options);
        EXPECT_FALSE(Sim.Running());
        struct stat Info {};
        EXPECT_EQ(lstat((Dir + "/COM3").c_str(), &Info), 0);
        EXPECT_TRUE(S_ISREG(Info.st_mode));
    }
    unlink((Dir + "/COM3").c_str());
    rmdir(Dir.c_str());
}
