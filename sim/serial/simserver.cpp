/*
 * Runs the simulated source and multimeter in a single poll loop. Each pass waits, moves the
 * model's clock on, reads whatever is ready and sends the answers that are due. Lines for the
 * source go through its model and the fault shaping into a queue with due times, while the meter's
 * answers are written at once. Control commands change the same fault settings and can close the
 * source port in the middle of a pass, so a port found ready by poll() is checked again before it
 * is read. Everything shares one thread, so no state is locked.
 */
#include "simserver.h"

#include "numberformat.h"
#include "portnames.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sstream>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Longer lines without a line end are noise, not commands.
constexpr std::size_t MAX_LINE = 4096;
// Poll period while a sequence runs or a wave plays.
constexpr int BUSY_TICK_MS = 10;

// Creates each level of the path in turn: "/a//b" makes "/a/" and then "/a/b/", skipping the empty
// part. An empty path creates nothing and succeeds.
bool makeDirectories(const std::string& path) {
    std::string partial;
    std::istringstream stream(path);
    std::string part;
    if (!path.empty() && path.front() == '/')
        partial = "/";
    while (std::getline(stream, part, '/')) {
        if (part.empty())
            continue;
        partial += part + "/";
        // The upper levels usually exist already, so EEXIST has to count as success.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

// The three parts get neighbouring seeds, so --seed 1 gives them 1, 2 and 3. The meter is built on
// the source, which is why source_ must stay declared before meter_. No port is opened until
// start().
SimServer::SimServer(const SimOptions& options)
    : options_(options), source_(options.model, options.seed), meter_(source_, options.seed + 1),
      faults_(options.seed + 2) {
    faults_.settings = options_.faults;
    source_.setLoadOhms(options_.loadOhms);
    if (options_.verbose)
        source_.setDiagnostics([this](const std::string& text) { diagnostic(text); });
}

SimServer::~SimServer() {
    if (log_)
        std::fclose(log_);
}

// Goes to stderr, because standard output carries only the ready line and the replies that a
// controlling program reads.
void SimServer::diagnostic(const std::string& text) const {
    std::fprintf(stderr, "tez-sim: %s\n", text.c_str());
}

// Flushed for each line: a piped stdout is buffered in blocks, and the program waiting for the
// reply would not see it.
void SimServer::reply(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

// Opens everything the loop needs and prints the ready line last, so whoever waits for it finds
// the links in place. On failure error holds the reason and no ready line appears.
bool SimServer::start(std::string& error) {
    std::string dir = options_.portDir;
    if (dir.empty())
        dir = tezPortDirectory().toStdString();
    if (!makeDirectories(dir)) {
        error = "cannot create the port directory " + dir;
        return false;
    }
    if (!options_.logFile.empty()) {
        // Appends to an existing log; the "e" closes the descriptor on exec.
        log_ = std::fopen(options_.logFile.c_str(), "ae");
        if (!log_) {
            error = "cannot open the log file " + options_.logFile;
            return false;
        }
    }
    sourcePort_.name = "source";
    sourcePort_.link = std::make_unique<PtyLink>(dir + "/COM" + std::to_string(options_.com));
    if (!sourcePort_.link->open(error))
        return false;
    std::string ready =
        "ready COM" + std::to_string(options_.com) + "=" + sourcePort_.link->devicePath();
    // With meter number 0, or the same number as the source, there is no meter and its link stays
    // null. The loop tests for that.
    if (options_.meterCom > 0 && options_.meterCom != options_.com) {
        meterPort_.name = "meter";
        meterPort_.link =
            std::make_unique<PtyLink>(dir + "/COM" + std::to_string(options_.meterCom));
        if (!meterPort_.link->open(error))
            return false;
        ready += " COM" + std::to_string(options_.meterCom) + "=" + meterPort_.link->devicePath();
    }
    // The zero point of both the model's time and --hangup-after.
    start_ = Clock::now();
    if (options_.hangupAfterMs >= 0)
        hangupAt_ = start_ + std::chrono::milliseconds(options_.hangupAfterMs);
    reply(ready);
    return true;
}

int SimServer::run() {
    sigset_t signalSet;
    sigemptyset(&signalSet);
    sigaddset(&signalSet, SIGINT);
    sigaddset(&signalSet, SIGTERM);
    sigaddset(&signalSet, SIGHUP);
    // Blocked before the signalfd exists, so a signal waits to be read there instead of killing
    // the process while its links still stand.
    sigprocmask(SIG_BLOCK, &signalSet, nullptr);
    signalFd_ = signalfd(-1, &signalSet, SFD_CLOEXEC | SFD_NONBLOCK);
    // Writing to a closed pipe then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Started in the background of a terminal: reading stdin then fails
    // instead of stopping the process.
    std::signal(SIGTTIN, SIG_IGN);

    std::string error;
    // When signalfd() failed, start() is not called and error stays empty, which selects the fixed
    // text below.
    if (signalFd_ < 0 || !start(error)) {
        std::fprintf(stderr, "tez-sim: %s\n", error.empty() ? "no signalfd" : error.c_str());
        return 1;
    }
    while (!quit_) {
        pollfd fds[4];
        int count = 0;
        fds[count++] = {signalFd_, POLLIN, 0};
        // The position depends on what is open: with stdin closed, the source moves from entry 2
        // to entry 1. The index is therefore noted now, with -1 for not polled.
        const int stdinIndex = stdinOpen_ ? count : -1;
        if (stdinOpen_)
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        const int sourceIndex = sourcePort_.link->isUp() ? count : -1;
        if (sourceIndex >= 0)
            fds[count++] = {sourcePort_.link->masterFd(), POLLIN, 0};
        const int meterIndex = meterPort_.link && meterPort_.link->isUp() ? count : -1;
        if (meterIndex >= 0)
            fds[count++] = {meterPort_.link->masterFd(), POLLIN, 0};

        // An interrupted poll() goes on with the pass; the revents were set to 0 above, so nothing
        // looks ready.
        if (poll(fds, static_cast<nfds_t>(count), pollTimeoutMs()) < 0 && errno != EINTR) {
            std::perror("tez-sim: poll");
            break;
        }
        // Comes before the reads, so the models handle new lines at the current time.
        tick();
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signalFd_, &info, sizeof info) > 0)
                quit_ = true;
        }
        // Tests for any event, not just POLLIN, because a closed pipe may report only a hang-up
        // and readControl() must see it.
        if (stdinIndex >= 0 && fds[stdinIndex].revents)
            readControl();
        // tick() or a "hangup" command read just above may have closed this port since poll()
        // returned.
        if (sourceIndex >= 0 && fds[sourceIndex].revents && sourcePort_.link->isUp())
            readPort(sourcePort_, true);
        if (meterIndex >= 0 && fds[meterIndex].revents && meterPort_.link->isUp())
            readPort(meterPort_, false);
        // Last in the pass, so an answer without delay leaves in the same pass as its query.
        flushDue();
    }
    sourcePort_.link.reset();
    meterPort_.link.reset();
    return 0;
}

// Time until the nearest deadline. Deadlines not in use are at max(), and with none set the result
// is -1, which sleeps until a descriptor is ready.
int SimServer::pollTimeoutMs() const {
    Clock::time_point next = std::min(hangupAt_, backAt_);
    if (!outgoing_.empty())
        next = std::min(next, outgoing_.front().due);
    int timeout = -1;
    if (next != Clock::time_point::max()) {
        // Rounded up: 2.3 ms becomes 3. Rounding down would wake too early and then spin with a
        // timeout of 0 until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        // A missed deadline gives 0. The upper limit keeps large values within an int; a longer
        // wait just wakes after a minute and is computed again.
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    if (source_.busy())
        timeout = timeout < 0 ? BUSY_TICK_MS : std::min(timeout, BUSY_TICK_MS);
    return timeout;
}

void SimServer::tick() {
    const auto now = Clock::now();
    source_.setTime(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_));
    if (now >= hangupAt_) {
        // Cleared first, so the planned hang-up happens once. A down time of 0 is passed on as -1,
        // which means stay down.
        hangupAt_ = Clock::time_point::max();
        hangUp(options_.downForMs > 0 ? options_.downForMs : -1);
    }
    if (now >= backAt_) {
        std::string error;
        if (!comeBack(error))
            diagnostic(error);
    }
}

// Does one read and handles each complete line in it. An unfinished tail stays in the port's
// input, so "*ID" followed by "N?\n" is handled as one line.
void SimServer::readPort(Port& p, bool source) {
    char buffer[4096];
    const ssize_t length = read(p.link->masterFd(), buffer, sizeof buffer);
    if (length <= 0)
        return;
    p.input.append(buffer, static_cast<std::size_t>(length));
    std::size_t end;
    while ((end = p.input.find('\n')) != std::string::npos) {
        std::string line = p.input.substr(0, end);
        p.input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (log_) {
            // Written through at once: a reader (a test, a benchmark) sees
            // each line the moment it came, on the same clock as its own.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(log_, "%lld.%06ld %s < %s\n", static_cast<long long>(now.tv_sec),
                         now.tv_nsec / 1000, p.name, line.c_str());
            std::fflush(log_);
        }
        if (options_.trace) {
            // Milliseconds on the monotonic clock, so a reader can measure
            // the gaps between queries as they arrived.
            const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(
                                Clock::now().time_since_epoch())
                                .count();
            // Despite its name, ms holds microseconds here: 1234567 prints as "1234.5",
            // milliseconds with one decimal.
            diagnostic(std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " " +
                       p.name + " < " + line);
        }
        if (source)
            handleSourceLine(line);
        else
            handleMeterLine(line);
    }
    // The loop has removed every finished line, so only an unfinished one of more than 4096 bytes
    // is thrown away.
    if (p.input.size() > MAX_LINE)
        p.input.clear();
}

// Lines the model does not answer never reach the fault shaping. An empty result from shape()
// means the answer is withheld.
void SimServer::handleSourceLine(const std::string& line) {
    const auto answer = source_.handle(line);
    if (!answer)
        return;
    const auto shaped = faults_.shape(line, *answer);
    // Shows the model's answer, not the shaped bytes, so added garbage or a missing line end is
    // not visible in the trace.
    if (options_.trace)
        diagnostic(std::string("source > ") + (shaped ? *answer : "(no answer: fault)"));
    if (shaped)
        outgoing_.push_back(
            {Clock::now() + std::chrono::milliseconds(shaped->delayMs), shaped->bytes});
}

void SimServer::handleMeterLine(const std::string& line) {
    const auto answer = meter_.handle(line);
    if (options_.verbose && !answer && meter_.unknownCount() > 0 &&
        line.find('?') != std::string::npos)
        diagnostic("meter: no answer to " + line);
    if (!answer)
        return;
    if (options_.trace)
        diagnostic("meter > " + *answer);
    // The meter bypasses the faults and the queue, so its line end is added here.
    meterPort_.link->write(*answer + "\r\n");
}

void SimServer::flushDue() {
    const auto now = Clock::now();
    // Only the front is looked at, which keeps answers in order: after the delay is lowered, a
    // newer answer still waits behind an older one that is due later.
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        // Answers due while the cable is unplugged are lost, as on a wire.
        if (sourcePort_.link->isUp() && !sourcePort_.link->write(outgoing_.front().bytes) &&
            options_.verbose)
            diagnostic("answer dropped: nobody reads the source port");
        outgoing_.pop_front();
    }
}

// A negative time means stay down until comeBack() is called. A new call also replaces a return
// planned earlier.
void SimServer::hangUp(long long backAfterMs) {
    // An unplugged adapter's name goes with it: a link left pointing at the
    // closed pseudo-terminal could lead to whichever one takes its number
    // next. Coming back links the new one.
    sourcePort_.link->hangUp();
    sourcePort_.link->removeLink();
    // Half a line from before would otherwise join the first line after the return.
    sourcePort_.input.clear();
    outgoing_.clear();
    backAt_ = backAfterMs >= 0 ? Clock::now() + std::chrono::milliseconds(backAfterMs)
                               : Clock::time_point::max();
}

bool SimServer::comeBack(std::string& error) {
    // Cleared before opening: a failed return is then not tried again on every tick, and a manual
    // "back" cancels the planned one.
    backAt_ = Clock::time_point::max();
    return sourcePort_.link->open(error);
}

void SimServer::readControl() {
    char buffer[1024];
    const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
    if (length <= 0) {
        // An interrupted or empty read keeps stdin in the poll set. After end of input it must
        // leave the set, or poll() would return at once on every pass.
        if (length == 0 || (errno != EINTR && errno != EAGAIN))
            stdinOpen_ = false; // end of input or not ours to read: keep running
        return;
    }
    control_.append(buffer, static_cast<std::size_t>(length));
    std::size_t end;
    while ((end = control_.find('\n')) != std::string::npos) {
        std::string line = control_.substr(0, end);
        control_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            reply(control(line));
    }
    if (control_.size() > MAX_LINE)
        control_.clear();
}

// Conditions join the command word with its argument check, so a known word with a bad argument
// ends in the last else. Branches with their own reply return early; the others share the final
// "ok".
std::string SimServer::control(const std::string& line) {
    std::istringstream stream(line);
    std::string word, argument, extra;
    stream >> word >> argument >> extra;
    if (!extra.empty())
        return "error: too many arguments";
    const auto number = [&](long long low, long long high, long long& value) {
        const auto n = tezsim::parseInteger(argument);
        if (!n || *n < low || *n > high)
            return false;
        value = *n;
        return true;
    };
    long long n = 0;
    // A reference into the fault object, so a change applies from the next shaped answer. Answers
    // already queued keep their due time and bytes.
    tezsim::FaultSettings& f = faults_.settings;
    if (word == "mute-status" && (argument == "on" || argument == "off")) {
        f.muteStatus = argument == "on";
    } else if (word == "answer-twice" && (argument == "on" || argument == "off")) {
        f.answerTwice = argument == "on";
    } else if (word == "delay" && number(0, 60000, n)) {
        f.delayMs = static_cast<int>(n);
    } else if (word == "drop" && number(0, 1000000, n)) {
        f.dropEvery = static_cast<int>(n);
    } else if (word == "garbage-every" && number(0, 1000000, n)) {
        f.garbageEvery = static_cast<int>(n);
    } else if (word == "no-eol-every" && number(0, 1000000, n)) {
        f.noEolEvery = static_cast<int>(n);
    } else if (word == "garbage" && (argument.empty() || number(1, 4096, n))) {
        const std::size_t count = argument.empty() ? tezsim::GARBAGE_BURST : n;
        if (!sourcePort_.link->isUp())
            return "error: hung up";
        sourcePort_.link->write(faults_.garbage(count));
    } else if (word == "no-eol" && argument.empty()) {
        faults_.noEolOnce();
    } else if (word == "hangup" && (argument.empty() || number(0, 1LL << 40, n))) {
        // Without a number the port stays down, while "hangup 0" makes it due back at the next
        // tick.
        hangUp(argument.empty() ? -1 : n);
    } else if (word == "back" && argument.empty()) {
        std::string error;
        if (!comeBack(error))
            return "error: " + error;
        // The new pseudo-terminal can have another device path, so the reply names it.
        return "ok " + sourcePort_.link->devicePath();
    } else if (word == "load" && !argument.empty()) {
        std::array<double, 3> ohms{};
        if (!parseLoadOhms(argument, ohms))
            return "error: bad resistance " + argument;
        source_.setLoadOhms(ohms);
    } else if (word == "clear" && argument.empty()) {
        // Resets the settings in place and cancels a hang-up still to come. A port that is already
        // down stays down, with its return time unchanged.
        f = tezsim::FaultSettings();
        hangupAt_ = Clock::time_point::max();
    } else if (word == "stats" && argument.empty()) {
        return "ok answers=" + std::to_string(faults_.answers()) +
               " unknown=" + std::to_string(source_.unknownCount()) +
               " rejected=" + std::to_string(source_.rejectedCount()) +
               " meter-unknown=" + std::to_string(meter_.unknownCount());
    } else if (word == "quit" && argument.empty()) {
        // Only ends the loop after this pass, so the "ok" is still printed and further lines in
        // the same read are handled.
        quit_ = true;
    } else if (word == "help" && argument.empty()) {
        return "ok mute-status answer-twice delay drop garbage garbage-every no-eol no-eol-every "
               "hangup back load clear stats quit";
    } else {
        return "error: unknown or malformed command: " + line;
    }
    return "ok";
}
