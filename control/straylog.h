// The log of stray lines (no query waited for them, they came after their
// query's time-out, or their form fits no query): the first few of every
// ten seconds are logged with their time and text; the rest are only
// counted, and one line at the end of the ten seconds says how many there
// were ("1 204 stray lines in the last 10 s"). So a flood of lines costs a
// counter, not a transcript, a status bar or a standard error stream.
//
// Plain logic on the monotonic times the caller gives.
#pragma once

#include <QString>

#include <cstdint>

class StrayLog {
public:
    static constexpr std::int64_t WINDOW_MS = 10000;
    // Lines of one window logged one by one.
    static constexpr int LOGGED_PER_WINDOW = 5;

    // A stray at NowMs: true when it is to be logged on its own.
    bool take(std::int64_t nowMs);
    // The summary of a window that has ended with more strays than were
    // logged ("1 204 stray lines in the last 10 s"), once; empty otherwise.
    QString summary(std::int64_t nowMs);
    // Strays since the log was made.
    std::int64_t total() const { return total_; }

    // "1 204": thousands apart by a space.
    static QString count(std::int64_t n);

private:
    std::int64_t windowStartMs_ = -1;
    std::int64_t inWindow_ = 0;
    std::int64_t total_ = 0;
};
