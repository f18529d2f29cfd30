// Faults a simulated instrument can play on its answers: a muted status
// query, a delay, every n-th answer dropped, garbage bytes, a missing line
// end, each answer sent twice with every second query left unanswered. Transport-neutral: it only
// decides what bytes go out and when.
#pragma once

#include "noise.h"

#include <optional>
#include <string>
#include <string_view>

namespace tezsim {

struct FaultSettings {
    bool muteStatus = false; // no answer to "*tez?"
    int delayMs = 0;         // every answer this late
    int dropEvery = 0;       // drop every n-th answer (0: none)
    int garbageEvery = 0;    // a garbage burst before every n-th answer
    int noEolEvery = 0;      // every n-th answer without its line end
    // The first answer after this is switched on goes out twice, the next
    // one not at all, and so on: as many lines as queries, each second late.
    bool answerTwice = false;
};

constexpr std::size_t GARBAGE_BURST = 16;

class AnswerFaults {
public:
    explicit AnswerFaults(std::uint64_t seed = 99) : noise_(seed) {}

    struct Shaped {
        std::string bytes; // with its line end unless a fault removed it
        int delayMs = 0;
    };
    // What goes on the wire for Answer (without line end) to Query; nothing
    // when the answer is muted or dropped.
    std::optional<Shaped> shape(std::string_view query, const std::string& answer);

    // The next answer goes out without its line end.
    void noEolOnce() { noEolOnce_ = true; }
    // Count bytes of line noise: anything but CR, LF and NUL, so the burst
    // sticks to the next line the receiver assembles.
    std::string garbage(std::size_t count);

    FaultSettings settings;
    // Answers shaped so far, dropped ones included.
    long long answers() const { return answers_; }

private:
    static bool every(long long n, int period) { return period > 0 && n % period == 0; }

    Noise noise_;
    long long answers_ = 0;
    long long twiceCount_ = 0;
    bool noEolOnce_ = false;
};

} // namespace tezsim
