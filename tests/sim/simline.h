// The test's end of a simulated instrument's port: opens the COM link as the
// program does (raw, no controlling terminal) and exchanges lines.
#pragma once

#include <optional>
#include <string>

class SimLine {
public:
    explicit SimLine(const std::string& Path);
    ~SimLine();
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Sends Line and "\n".
    bool Send(const std::string& Line);
    // The next line without its CR LF, or nothing within TimeoutMs.
    std::optional<std::string> ReadLine(int TimeoutMs = 3000);
    std::optional<std::string> Ask(const std::string& Line, int TimeoutMs = 3000);
    // Every byte that arrives within Ms, raw.
    std::string ReadFor(int Ms);
    // True once the other side has hung up.
    bool WaitHangup(int TimeoutMs = 3000);

private:
    int fd_ = -1;
    std::string buffer_;
};

// Waits until Path resolves (or, with Exists false, no longer resolves).
bool WaitForPath(const std::string& Path, bool Exists, int TimeoutMs = 5000);
