// The tez-sim event loop: the source and the multimeter on their ptys, the
// control commands on standard input, signals through a signalfd. One thread;
// poll() sleeps until a line, a signal, a delayed answer or the model's clock
// needs attention.
#pragma once

#include "answerfaults.h"
#include "metermodel.h"
#include "ptylink.h"
#include "simoptions.h"
#include "sourcemodel.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>

class SimServer {
public:
    explicit SimServer(const SimOptions& Options);
    // Runs until a signal or "quit"; the exit code.
    int Run();

private:
    using Clock = std::chrono::steady_clock;

    struct Port {
        std::unique_ptr<PtyLink> Link;
        std::string Input; // bytes after the last line end
        const char* Name = "";
    };
    struct Outgoing {
        Clock::time_point Due;
        std::string Bytes;
    };

    bool Start(std::string& Error);
    int PollTimeoutMs() const;
    void Tick();
    void ReadPort(Port& P, bool Source);
    void HandleSourceLine(const std::string& Line);
    void HandleMeterLine(const std::string& Line);
    void FlushDue();
    void ReadControl();
    std::string Control(const std::string& Line);
    void HangUp(long long BackAfterMs);
    bool ComeBack(std::string& Error);
    void Reply(const std::string& Text);
    void Diagnostic(const std::string& Text) const;

    SimOptions options_;
    tezsim::SourceModel source_;
    tezsim::MeterModel meter_;
    tezsim::AnswerFaults faults_;
    Port sourcePort_;
    Port meterPort_;
    std::deque<Outgoing> outgoing_;
    Clock::time_point start_;
    Clock::time_point hangupAt_ = Clock::time_point::max();
    Clock::time_point backAt_ = Clock::time_point::max();
    std::string control_;
    int signalFd_ = -1;
    bool stdinOpen_ = true;
    bool quit_ = false;
};
