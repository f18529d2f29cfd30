// The test's end of a simulated instrument's port: opens the COM link as the
// program does (raw, no controlling terminal) and exchanges lines.
#pragma once

#include <optional>
#include <string>

class SimLine {
public:
    explicit SimLine(const std::string& path);
    ~SimLine();
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Sends Line and "\n".
    bool send(const std::string& line);
    // The next line without its CR LF, or nothing within timeoutMs.
    std::optional<std::string> readLine(int timeoutMs = 3000);
    std::optional<std::string> ask(const std::string& line, int timeoutMs = 3000);
    // Every byte that arrives within Ms, raw.
    std::string readFor(int ms);
    // True once the other side has hung up.
    bool waitHangup(int timeoutMs = 3000);

private:
    int fd_ = -1;
    std::string buffer_;
};

// Waits until Path resolves (or, with Exists false, no longer resolves).
bool waitForPath(const std::string& path, bool exists, int timeoutMs = 5000);
