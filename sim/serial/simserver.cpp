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
#include <unistd.h>

namespace {

// Longer lines without a line end are noise, not commands.
constexpr std::size_t MAX_LINE = 4096;
// Poll period while a sequence runs or a wave plays.
constexpr int BUSY_TICK_MS = 10;

bool MakeDirectories(const std::string& Path) {
    std::string Partial;
    std::istringstream Stream(Path);
    std::string Part;
    if (!Path.empty() && Path.front() == '/')
        Partial = "/";
    while (std::getline(Stream, Part, '/')) {
        if (Part.empty())
            continue;
        Partial += Part + "/";
        if (mkdir(Partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

SimServer::SimServer(const SimOptions& Options)
    : options_(Options), source_(Options.Model, Options.Seed), meter_(source_, Options.Seed + 1),
      faults_(Options.Seed + 2) {
    faults_.Settings = options_.Faults;
    source_.SetLoadOhms(options_.LoadOhms);
    if (options_.Verbose)
        source_.SetDiagnostics([this](const std::string& Text) { Diagnostic(Text); });
}

void SimServer::Diagnostic(const std::string& Text) const {
    std::fprintf(stderr, "tez-sim: %s\n", Text.c_str());
}

void SimServer::Reply(const std::string& Text) {
    std::fprintf(stdout, "%s\n", Text.c_str());
    std::fflush(stdout);
}

bool SimServer::Start(std::string& Error) {
    std::string Dir = options_.PortDir;
    if (Dir.empty())
        Dir = TezPortDirectory().toStdString();
    if (!MakeDirectories(Dir)) {
        Error = "cannot create the port directory " + Dir;
        return false;
    }
    sourcePort_.Name = "source";
    sourcePort_.Link = std::make_unique<PtyLink>(Dir + "/COM" + std::to_string(options_.Com));
    if (!sourcePort_.Link->Open(Error))
        return false;
    std::string Ready =
        "ready COM" + std::to_string(options_.Com) + "=" + sourcePort_.Link->DevicePath();
    if (options_.MeterCom > 0 && options_.MeterCom != options_.Com) {
        meterPort_.Name = "meter";
        meterPort_.Link =
            std::make_unique<PtyLink>(Dir + "/COM" + std::to_string(options_.MeterCom));
        if (!meterPort_.Link->Open(Error))
            return false;
        Ready += " COM" + std::to_string(options_.MeterCom) + "=" + meterPort_.Link->DevicePath();
    }
    start_ = Clock::now();
    if (options_.HangupAfterMs >= 0)
        hangupAt_ = start_ + std::chrono::milliseconds(options_.HangupAfterMs);
    Reply(Ready);
    return true;
}

int SimServer::Run() {
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &Signals, nullptr);
    signalFd_ = signalfd(-1, &Signals, SFD_CLOEXEC | SFD_NONBLOCK);
    std::signal(SIGPIPE, SIG_IGN);
    // Started in the background of a terminal: reading stdin then fails
    // instead of stopping the process.
    std::signal(SIGTTIN, SIG_IGN);

    std::string Error;
    if (signalFd_ < 0 || !Start(Error)) {
        std::fprintf(stderr, "tez-sim: %s\n", Error.empty() ? "no signalfd" : Error.c_str());
        return 1;
    }
    while (!quit_) {
        pollfd Fds[4];
        int Count = 0;
        Fds[Count++] = {signalFd_, POLLIN, 0};
        const int StdinIndex = stdinOpen_ ? Count : -1;
        if (stdinOpen_)
            Fds[Count++] = {STDIN_FILENO, POLLIN, 0};
        const int SourceIndex = sourcePort_.Link->IsUp() ? Count : -1;
        if (SourceIndex >= 0)
            Fds[Count++] = {sourcePort_.Link->MasterFd(), POLLIN, 0};
        const int MeterIndex = meterPort_.Link && meterPort_.Link->IsUp() ? Count : -1;
        if (MeterIndex >= 0)
            Fds[Count++] = {meterPort_.Link->MasterFd(), POLLIN, 0};

        if (poll(Fds, static_cast<nfds_t>(Count), PollTimeoutMs()) < 0 && errno != EINTR) {
            std::perror("tez-sim: poll");
            break;
        }
        Tick();
        if (Fds[0].revents & POLLIN) {
            signalfd_siginfo Info{};
            if (read(signalFd_, &Info, sizeof Info) > 0)
                quit_ = true;
        }
        if (StdinIndex >= 0 && Fds[StdinIndex].revents)
            ReadControl();
        if (SourceIndex >= 0 && Fds[SourceIndex].revents && sourcePort_.Link->IsUp())
            ReadPort(sourcePort_, true);
        if (MeterIndex >= 0 && Fds[MeterIndex].revents && meterPort_.Link->IsUp())
            ReadPort(meterPort_, false);
        FlushDue();
    }
    sourcePort_.Link.reset();
    meterPort_.Link.reset();
    return 0;
}

int SimServer::PollTimeoutMs() const {
    Clock::time_point Next = std::min(hangupAt_, backAt_);
    if (!outgoing_.empty())
        Next = std::min(Next, outgoing_.front().Due);
    int Timeout = -1;
    if (Next != Clock::time_point::max()) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Next - Clock::now()).count();
        Timeout = static_cast<int>(std::clamp<long long>(Left, 0, 60000));
    }
    if (source_.Busy())
        Timeout = Timeout < 0 ? BUSY_TICK_MS : std::min(Timeout, BUSY_TICK_MS);
    return Timeout;
}

void SimServer::Tick() {
    const auto Now = Clock::now();
    source_.SetTime(std::chrono::duration_cast<std::chrono::milliseconds>(Now - start_));
    if (Now >= hangupAt_) {
        hangupAt_ = Clock::time_point::max();
        HangUp(options_.DownForMs > 0 ? options_.DownForMs : -1);
    }
    if (Now >= backAt_) {
        std::string Error;
        if (!ComeBack(Error))
            Diagnostic(Error);
    }
}

void SimServer::ReadPort(Port& P, bool Source) {
    char Buffer[4096];
    const ssize_t Length = read(P.Link->MasterFd(), Buffer, sizeof Buffer);
    if (Length <= 0)
        return;
    P.Input.append(Buffer, static_cast<std::size_t>(Length));
    std::size_t End;
    while ((End = P.Input.find('\n')) != std::string::npos) {
        std::string Line = P.Input.substr(0, End);
        P.Input.erase(0, End + 1);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (options_.Trace)
            Diagnostic(std::string(P.Name) + " < " + Line);
        if (Source)
            HandleSourceLine(Line);
        else
            HandleMeterLine(Line);
    }
    if (P.Input.size() > MAX_LINE)
        P.Input.clear();
}

void SimServer::HandleSourceLine(const std::string& Line) {
    const auto Answer = source_.Handle(Line);
    if (!Answer)
        return;
    const auto Shaped = faults_.Shape(Line, *Answer);
    if (options_.Trace)
        Diagnostic(std::string("source > ") + (Shaped ? *Answer : "(no answer: fault)"));
    if (Shaped)
        outgoing_.push_back(
            {Clock::now() + std::chrono::milliseconds(Shaped->DelayMs), Shaped->Bytes});
}

void SimServer::HandleMeterLine(const std::string& Line) {
    const auto Answer = meter_.Handle(Line);
    if (options_.Verbose && !Answer && meter_.UnknownCount() > 0 &&
        Line.find('?') != std::string::npos)
        Diagnostic("meter: no answer to " + Line);
    if (!Answer)
        return;
    if (options_.Trace)
        Diagnostic("meter > " + *Answer);
    meterPort_.Link->Write(*Answer + "\r\n");
}

void SimServer::FlushDue() {
    const auto Now = Clock::now();
    while (!outgoing_.empty() && outgoing_.front().Due <= Now) {
        // Answers due while the cable is unplugged are lost, as on a wire.
        if (sourcePort_.Link->IsUp() && !sourcePort_.Link->Write(outgoing_.front().Bytes) &&
            options_.Verbose)
            Diagnostic("answer dropped: nobody reads the source port");
        outgoing_.pop_front();
    }
}

void SimServer::HangUp(long long BackAfterMs) {
    sourcePort_.Link->HangUp();
    sourcePort_.Input.clear();
    outgoing_.clear();
    backAt_ = BackAfterMs >= 0 ? Clock::now() + std::chrono::milliseconds(BackAfterMs)
                               : Clock::time_point::max();
}

bool SimServer::ComeBack(std::string& Error) {
    backAt_ = Clock::time_point::max();
    return sourcePort_.Link->Open(Error);
}

void SimServer::ReadControl() {
    char Buffer[1024];
    const ssize_t Length = read(STDIN_FILENO, Buffer, sizeof Buffer);
    if (Length <= 0) {
        if (Length == 0 || (errno != EINTR && errno != EAGAIN))
            stdinOpen_ = false; // end of input or not ours to read: keep running
        return;
    }
    control_.append(Buffer, static_cast<std::size_t>(Length));
    std::size_t End;
    while ((End = control_.find('\n')) != std::string::npos) {
        std::string Line = control_.substr(0, End);
        control_.erase(0, End + 1);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty())
            Reply(Control(Line));
    }
    if (control_.size() > MAX_LINE)
        control_.clear();
}

std::string SimServer::Control(const std::string& Line) {
    std::istringstream Stream(Line);
    std::string Word, Argument, Extra;
    Stream >> Word >> Argument >> Extra;
    if (!Extra.empty())
        return "error: too many arguments";
    const auto Number = [&](long long Low, long long High, long long& Value) {
        const auto N = tezsim::ParseInteger(Argument);
        if (!N || *N < Low || *N > High)
            return false;
        Value = *N;
        return true;
    };
    long long N = 0;
    tezsim::FaultSettings& F = faults_.Settings;
    if (Word == "mute-status" && (Argument == "on" || Argument == "off")) {
        F.MuteStatus = Argument == "on";
    } else if (Word == "delay" && Number(0, 60000, N)) {
        F.DelayMs = static_cast<int>(N);
    } else if (Word == "drop" && Number(0, 1000000, N)) {
        F.DropEvery = static_cast<int>(N);
    } else if (Word == "garbage-every" && Number(0, 1000000, N)) {
        F.GarbageEvery = static_cast<int>(N);
    } else if (Word == "no-eol-every" && Number(0, 1000000, N)) {
        F.NoEolEvery = static_cast<int>(N);
    } else if (Word == "garbage" && (Argument.empty() || Number(1, 4096, N))) {
        const std::size_t Count = Argument.empty() ? tezsim::GARBAGE_BURST : N;
        if (!sourcePort_.Link->IsUp())
            return "error: hung up";
        sourcePort_.Link->Write(faults_.Garbage(Count));
    } else if (Word == "no-eol" && Argument.empty()) {
        faults_.NoEolOnce();
    } else if (Word == "hangup" && (Argument.empty() || Number(0, 1LL << 40, N))) {
        HangUp(Argument.empty() ? -1 : N);
    } else if (Word == "back" && Argument.empty()) {
        std::string Error;
        if (!ComeBack(Error))
            return "error: " + Error;
        return "ok " + sourcePort_.Link->DevicePath();
    } else if (Word == "load" && !Argument.empty()) {
        std::array<double, 3> Ohms{};
        if (!ParseLoadOhms(Argument, Ohms))
            return "error: bad resistance " + Argument;
        source_.SetLoadOhms(Ohms);
    } else if (Word == "clear" && Argument.empty()) {
        F = tezsim::FaultSettings();
        hangupAt_ = Clock::time_point::max();
    } else if (Word == "stats" && Argument.empty()) {
        return "ok answers=" + std::to_string(faults_.Answers()) +
               " unknown=" + std::to_string(source_.UnknownCount()) +
               " rejected=" + std::to_string(source_.RejectedCount()) +
               " meter-unknown=" + std::to_string(meter_.UnknownCount());
    } else if (Word == "quit" && Argument.empty()) {
        quit_ = true;
    } else if (Word == "help" && Argument.empty()) {
        return "ok mute-status delay drop garbage garbage-every no-eol no-eol-every hangup back "
               "load clear stats quit";
    } else {
        return "error: unknown or malformed command: " + Line;
    }
    return "ok";
}
