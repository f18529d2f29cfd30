// Faults a simulated instrument can play on its answers: a muted status
// query, a delay, every n-th answer dropped, garbage bytes, a missing line
// end. Transport-neutral: it only decides what bytes go out and when.
#pragma once

#include "noise.h"

#include <optional>
#include <string>
#include <string_view>

namespace tezsim {

struct FaultSettings {
    bool MuteStatus = false; // no answer to "*tez?"
    int DelayMs = 0;         // every answer this late
    int DropEvery = 0;       // drop every n-th answer (0: none)
    int GarbageEvery = 0;    // a garbage burst before every n-th answer
    int NoEolEvery = 0;      // every n-th answer without its line end
};

constexpr std::size_t GARBAGE_BURST = 16;

class AnswerFaults {
public:
    explicit AnswerFaults(std::uint64_t Seed = 99) : noise_(Seed) {}

    struct Shaped {
        std::string Bytes; // with its line end unless a fault removed it
        int DelayMs = 0;
    };
    // What goes on the wire for Answer (without line end) to Query; nothing
    // when the answer is muted or dropped.
    std::optional<Shaped> Shape(std::string_view Query, const std::string& Answer);

    // The next answer goes out without its line end.
    void NoEolOnce() { noEolOnce_ = true; }
    // Count bytes of line noise: anything but CR, LF and NUL, so the burst
    // sticks to the next line the receiver assembles.
    std::string Garbage(std::size_t Count);

    FaultSettings Settings;
    // Answers shaped so far, dropped ones included.
    long long Answers() const { return answers_; }

private:
    static bool Every(long long N, int Period) { return Period > 0 && N % Period == 0; }

    Noise noise_;
    long long answers_ = 0;
    bool noEolOnce_ = false;
};

} // namespace tezsim
