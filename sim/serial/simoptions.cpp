/*
 * Turns the arguments of tez-sim into a SimOptions and builds the help text. parseSimOptions walks
 * argv once: switches and checked values go straight into the options, while the model name,
 * option list and serial number wait in locals until the loop has ended, because they are applied
 * one on top of the other. The helpers parseCount and parseLoadOhms hand out a value only when the
 * whole text is acceptable, and a refused value ends the parse with a message. After an error the
 * options may hold what earlier arguments set, so a caller should use them only on
 * ParseOutcome::Run.
 */
#include "simoptions.h"

#include "numberformat.h"

#include <sstream>

namespace {

// Both bounds are inclusive. Value is written only on success, so text that is no integer or lies
// out of range leaves it as it was.
bool parseCount(const std::string& text, long long low, long long high, long long& value) {
    const auto number = tezsim::parseInteger(text);
    if (!number || *number < low || *number > high)
        return false;
    value = *number;
    return true;
}

} // namespace

bool parseLoadOhms(const std::string& text, std::array<double, 3>& ohms) {
    // Collected in a local array first, so a list that fails halfway, such as "100,x,200", leaves
    // the caller's resistances unchanged.
    std::array<double, 3> result{};
    std::istringstream stream(text);
    std::string part;
    int count = 0;
    while (std::getline(stream, part, ',')) {
        const auto value = tezsim::parseDecimal(part);
        // The count is tested before the store below, which keeps the index within 0 to 2 when a
        // fourth part follows. Zero passes, as it stands for a short circuit; only negative values
        // and parts that do not parse are refused.
        if (count >= 3 || !value || *value < 0.0)
            return false;
        result[count++] = *value;
    }
    // "200" becomes 200, 200, 200 and "100,150,200" stays as given. Two values are refused, since
    // nothing says what the third phase should get, and so is an empty text, which yields no part
    // and a count of 0.
    if (count == 1)
        result.fill(result[0]);
    else if (count != 3)
        return false;
    ohms = result;
    return true;
}

// The defaults in this text are typed in by hand and repeat the initial values of SimOptions and
// the "1p" of parseSimOptions, so a change there needs the same change here.
std::string simHelpText() {
    std::string presets;
    // The names are joined with ", " from the preset table at run time, so a new preset shows up
    // in the help without an edit here.
    for (const std::string& name : tezsim::presetNames())
        presets += (presets.empty() ? "" : ", ") + name;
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
           presets +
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
           "  --log FILE           append every line received to FILE as it comes:\n"
           "                       monotonic seconds, the port (source or meter), the\n"
           "                       line\n"
           "  --help               this text\n"
           "  --version            the version\n"
           "\n"
           "Faults (they act on the source's port):\n"
           "  --no-status-answer   never answer the status query \"*tez?\"\n"
           "  --delay MS           send every answer MS milliseconds late\n"
           "  --drop-every N       drop every N-th answer\n"
           "  --garbage-every N    send 16 garbage bytes before every N-th answer\n"
           "  --no-eol-every N     send every N-th answer without its line end\n"
           "  --answer-twice       send each answer twice and leave every second query\n"
           "                       unanswered\n"
           "  --hangup-after MS    hang up (like an unplugged cable) MS ms after start;\n"
           "                       the port's link is removed while down\n"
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
           "  answer-twice on|off  each answer twice, every second query unanswered\n"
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

// The first bad argument ends the parse and gives the message. An option given twice takes its
// last value, as each one simply overwrites the field.
ParseOutcome parseSimOptions(int argc, char** argv, SimOptions& options, std::string& message) {
    // Held back until the loop is over, so "--serial", "--options" and "--model" may come in any
    // order.
    std::string modelName = "1p";
    std::string optionList;
    // Tells "--options" with an empty list, which asks for no options at all, from no "--options",
    // which keeps those of the model.
    bool haveOptionList = false;
    std::string serial;
    // Sets the message and returns the outcome in one go, so that every failure below is a single
    // return statement.
    const auto fail = [&](const std::string& text) {
        message = text;
        return ParseOutcome::Error;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns at once: later arguments are not looked at, and the model name is not checked. A
        // bad argument placed before it still wins with its error.
        if (arg == "--help" || arg == "-h")
            return ParseOutcome::Help;
        if (arg == "--version" || arg == "-v")
            return ParseOutcome::Version;
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--trace") {
            options.trace = true;
            continue;
        }
        if (arg == "--no-status-answer") {
            options.faults.muteStatus = true;
            continue;
        }
        if (arg == "--answer-twice") {
            options.faults.answerTwice = true;
            continue;
        }
        // Checked before a value is taken, so a mistyped name is reported as unknown and not as
        // lacking a value. A new option with a value needs an entry here and a branch in the chain
        // below: without the entry it ends as "unknown argument", without the branch as "bad
        // argument".
        static const char* const WITH_VALUE[] = {
            "--port-dir",      "--com",          "--meter-com",    "--model",    "--options",
            "--serial",        "--load-ohms",    "--seed",         "--delay",    "--drop-every",
            "--garbage-every", "--no-eol-every", "--hangup-after", "--down-for", "--log"};
        bool takesValue = false;
        for (const char* known : WITH_VALUE)
            takesValue = takesValue || arg == known;
        if (!takesValue)
            return fail("unknown argument " + arg);
        if (i + 1 >= argc)
            return fail(arg + " needs a value");
        // Moves past the value, so the loop does not read it as an option. The value is taken
        // whatever it looks like: "--log --trace" logs to a file named "--trace" and leaves
        // tracing off.
        const std::string value = argv[++i];
        long long n = 0;
        // Leaves the parsed number in n for the branch that called it. It stands after the name
        // test and &&, so it runs only for the option at hand.
        const auto count = [&](long long low, long long high) {
            return parseCount(value, low, high, n);
        };
        // Each condition joins the name and the check of its value. When the check fails, no later
        // name matches and the final else reports it: "--com 300" fails the range 1 to 256 and
        // ends as "bad argument: --com 300".
        if (arg == "--port-dir" && !value.empty())
            options.portDir = value;
        else if (arg == "--com" && count(1, 256))
            options.com = static_cast<int>(n);
        else if (arg == "--meter-com" && count(0, 256))
            options.meterCom = static_cast<int>(n);
        else if (arg == "--log" && !value.empty())
            options.logFile = value;
        else if (arg == "--model")
            modelName = value;
        else if (arg == "--options") {
            // An empty list is accepted here, unlike an empty directory, log file or serial
            // number.
            optionList = value;
            haveOptionList = true;
        } else if (arg == "--serial" && !value.empty() && value.find(',') == std::string::npos)
            serial = value;
        else if (arg == "--load-ohms" && parseLoadOhms(value, options.loadOhms))
            continue;
        else if (arg == "--seed" && count(0, (1LL << 62)))
            options.seed = static_cast<std::uint64_t>(n);
        else if (arg == "--delay" && count(0, 60000))
            options.faults.delayMs = static_cast<int>(n);
        else if (arg == "--drop-every" && count(0, 1000000))
            options.faults.dropEvery = static_cast<int>(n);
        else if (arg == "--garbage-every" && count(0, 1000000))
            options.faults.garbageEvery = static_cast<int>(n);
        else if (arg == "--no-eol-every" && count(0, 1000000))
            options.faults.noEolEvery = static_cast<int>(n);
        else if (arg == "--hangup-after" && count(0, 1LL << 40))
            options.hangupAfterMs = n;
        else if (arg == "--down-for" && count(0, 1LL << 40))
            options.downForMs = n;
        else
            return fail("bad argument: " + arg + " " + value);
    }
    // The preset comes first because the option list and the serial number then change that same
    // model; loaded later, it could undo them.
    if (!tezsim::presetConfig(modelName, options.model))
        return fail("unknown model " + modelName);
    if (haveOptionList && !tezsim::applyOptionList(optionList, options.model))
        return fail("unknown option in " + optionList);
    // Empty can only mean that "--serial" was not given, as the loop refuses an empty value; the
    // model then keeps its own serial number.
    if (!serial.empty())
        options.model.serial = serial;
    return ParseOutcome::Run;
}
