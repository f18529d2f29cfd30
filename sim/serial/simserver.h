// The tez-sim event loop: the source and the multimeter on their ptys, the
// control commands on standard input, signals through a signalfd. One thread;
// poll() sleeps until a line, a signal, a delayed answer or the model's clock
// needs attention.
#pragma once

#include "answerfaults.h"
#include "metermodel.h"
#include "ptylink.h"
#include "simoptions.h"
#include "simulatedsource.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

class SimServer {
public:
    explicit SimServer(const SimOptions& options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;
    // Runs until a signal or "quit"; the exit code.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    struct Port {
        std::unique_ptr<PtyLink> link;
        std::string input; // bytes after the last line end
        const char* name = "";
    };
    struct Outgoing {
        Clock::time_point due;
        std::string bytes;
    };

    bool start(std::string& error);
    int pollTimeoutMs() const;
    void tick();
    void readPort(Port& p, bool source);
    void handleSourceLine(const std::string& line);
    void handleMeterLine(const std::string& line);
    void flushDue();
    void readControl();
    std::string control(const std::string& line);
    void hangUp(long long backAfterMs);
    bool comeBack(std::string& error);
    void reply(const std::string& text);
    void diagnostic(const std::string& text) const;

    SimOptions options_;
    tezsim::SimulatedSource source_;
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
    std::FILE* log_ = nullptr;
    bool stdinOpen_ = true;
    bool quit_ = false;
};
