#include "simoptions.h"

#include "numberformat.h"

#include <sstream>

namespace {

bool ParseCount(const std::string& Text, long long Low, long long High, long long& Value) {
    const auto Number = tezsim::ParseInteger(Text);
    if (!Number || *Number < Low || *Number > High)
        return false;
    Value = *Number;
    return true;
}

} // namespace

bool ParseLoadOhms(const std::string& Text, std::array<double, 3>& Ohms) {
    std::array<double, 3> Result{};
    std::istringstream Stream(Text);
    std::string Part;
    int Count = 0;
    while (std::getline(Stream, Part, ',')) {
        const auto Value = tezsim::ParseDecimal(Part);
        if (Count >= 3 || !Value || *Value < 0.0)
            return false;
        Result[Count++] = *Value;
    }
    if (Count == 1)
        Result.fill(Result[0]);
    else if (Count != 3)
        return false;
    Ohms = Result;
    return true;
}

std::string SimHelpText() {
    std::string Presets;
    for (const std::string& Name : tezsim::PresetNames())
        Presets += (Presets.empty() ? "" : ", ") + Name;
    return "Usage: tez-sim [options]\n"
           "A simulated TEZ power source and multimeter on pseudo-terminals, linked as\n"
           "COM<N> in a port directory so TEZ Control finds them as serial ports.\n"
           "\n"
           "Options:\n"
           "  --port-dir DIR       port directory (default: $TEZ_PORT_DIR, else\n"
           "                       $XDG_CONFIG_HOME/tez-control/ports, else\n"
           "                       ~/.config/tez-control/ports)\n"
           "  --com N              port number of the source (default 2)\n"
           "  --meter-com N        port number of the multimeter (default 3, 0: none)\n"
           "  --model NAME         " +
           Presets +
           "\n"
           "                       (default 1p; 1p is a one-phase TEZ-0400-PS, 3p a\n"
           "                       TEZ-1500-PS with option 3P)\n"
           "  --options LIST       options instead of the model's: any of 3P,CR2,OT1\n"
           "                       separated by commas, \"\" for none\n"
           "  --serial TEXT        serial number in the identification (default 123456)\n"
           "  --load-ohms R[,R2,R3] resistive load, one value or one per phase\n"
           "                       (default 200; 0 is a short circuit)\n"
           "  --seed N             seed of the measurement noise (default 1)\n"
           "  --verbose            print unknown and refused commands on stderr\n"
           "  --trace              print every line and answer on stderr\n"
           "  --help               this text\n"
           "\n"
           "Faults (they act on the source's port):\n"
           "  --no-status-answer   never answer the status query \"*tez?\"\n"
           "  --delay MS           send every answer MS milliseconds late\n"
           "  --drop-every N       drop every N-th answer\n"
           "  --garbage-every N    send 16 garbage bytes before every N-th answer\n"
           "  --no-eol-every N     send every N-th answer without its line end\n"
           "  --hangup-after MS    hang up (like an unplugged cable) MS ms after start\n"
           "  --down-for MS        with --hangup-after: come back after MS ms on a new\n"
           "                       pseudo-terminal (default: stay down until \"back\")\n"
           "\n"
           "Control commands on standard input, one per line; each gets one reply\n"
           "line on standard output, \"ok ...\" or \"error: ...\":\n"
           "  mute-status on|off   the status query answered or not\n"
           "  delay MS             answer delay\n"
           "  drop N               drop every N-th answer (0: off)\n"
           "  garbage [N]          send N garbage bytes now (default 16)\n"
           "  garbage-every N      garbage before every N-th answer (0: off)\n"
           "  no-eol               the next answer without its line end\n"
           "  no-eol-every N       every N-th answer without its line end (0: off)\n"
           "  hangup [MS]          close the pseudo-terminal; with MS come back after\n"
           "                       MS milliseconds\n"
           "  back                 come back now on a new pseudo-terminal\n"
           "  load R[,R2,R3]       change the load resistance\n"
           "  clear                switch every fault off\n"
           "  stats                counts of answers and of unknown and refused commands\n"
           "  quit                 end tez-sim\n"
           "\n"
           "When the links exist, tez-sim prints \"ready\" and the devices on standard\n"
           "output. It removes its links when it ends, also on SIGINT and SIGTERM.\n"
           "An existing COM<N> entry that is not a link to a pseudo-terminal is left\n"
           "alone: tez-sim then refuses to start.\n";
}

ParseOutcome ParseSimOptions(int argc, char** argv, SimOptions& Options, std::string& Message) {
    std::string ModelName = "1p";
    std::string OptionList;
    bool HaveOptionList = false;
    std::string Serial;
    const auto Fail = [&](const std::string& Text) {
        Message = Text;
        return ParseOutcome::Error;
    };
    for (int I = 1; I < argc; ++I) {
        const std::string Arg = argv[I];
        if (Arg == "--help" || Arg == "-h")
            return ParseOutcome::Help;
        if (Arg == "--verbose") {
            Options.Verbose = true;
            continue;
        }
        if (Arg == "--trace") {
            Options.Trace = true;
            continue;
        }
        if (Arg == "--no-status-answer") {
            Options.Faults.MuteStatus = true;
            continue;
        }
        static const char* const WITH_VALUE[] = {
            "--port-dir",      "--com",          "--meter-com",    "--model",   "--options",
            "--serial",        "--load-ohms",    "--seed",         "--delay",   "--drop-every",
            "--garbage-every", "--no-eol-every", "--hangup-after", "--down-for"};
        bool TakesValue = false;
        for (const char* Known : WITH_VALUE)
            TakesValue = TakesValue || Arg == Known;
        if (!TakesValue)
            return Fail("unknown argument " + Arg);
        if (I + 1 >= argc)
            return Fail(Arg + " needs a value");
        const std::string Value = argv[++I];
        long long N = 0;
        const auto Count = [&](long long Low, long long High) {
            return ParseCount(Value, Low, High, N);
        };
        if (Arg == "--port-dir" && !Value.empty())
            Options.PortDir = Value;
        else if (Arg == "--com" && Count(1, 256))
            Options.Com = static_cast<int>(N);
        else if (Arg == "--meter-com" && Count(0, 256))
            Options.MeterCom = static_cast<int>(N);
        else if (Arg == "--model")
            ModelName = Value;
        else if (Arg == "--options") {
            OptionList = Value;
            HaveOptionList = true;
        } else if (Arg == "--serial" && !Value.empty() && Value.find(',') == std::string::npos)
            Serial = Value;
        else if (Arg == "--load-ohms" && ParseLoadOhms(Value, Options.LoadOhms))
            continue;
        else if (Arg == "--seed" && Count(0, (1LL << 62)))
            Options.Seed = static_cast<std::uint64_t>(N);
        else if (Arg == "--delay" && Count(0, 60000))
            Options.Faults.DelayMs = static_cast<int>(N);
        else if (Arg == "--drop-every" && Count(0, 1000000))
            Options.Faults.DropEvery = static_cast<int>(N);
        else if (Arg == "--garbage-every" && Count(0, 1000000))
            Options.Faults.GarbageEvery = static_cast<int>(N);
        else if (Arg == "--no-eol-every" && Count(0, 1000000))
            Options.Faults.NoEolEvery = static_cast<int>(N);
        else if (Arg == "--hangup-after" && Count(0, 1LL << 40))
            Options.HangupAfterMs = N;
        else if (Arg == "--down-for" && Count(0, 1LL << 40))
            Options.DownForMs = N;
        else
            return Fail("bad argument: " + Arg + " " + Value);
    }
    if (!tezsim::PresetConfig(ModelName, Options.Model))
        return Fail("unknown model " + ModelName);
    if (HaveOptionList && !tezsim::ApplyOptionList(OptionList, Options.Model))
        return Fail("unknown option in " + OptionList);
    if (!Serial.empty())
        Options.Model.Serial = Serial;
    return ParseOutcome::Run;
}
