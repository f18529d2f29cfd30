// When a query may go and whether a line is its answer. The source's answers
// carry no request id, so they are matched to queries by time alone, here:
// - a query goes no sooner than one tick after the previous one, and not
//   while the previous one still waits for its answer; a query outside the
//   polling schedule (not Paced) goes as soon as nothing waits, and does not
//   move the next paced query;
// - a line is the answer of the waiting query only when it arrives within
//   that query's time-out, counted from when the query left; any other line
//   is a stray;
// - after a time-out or a stray the line must stay quiet for one time-out
//   before the next query, so a late answer is never taken for the next one.
//
// Plain logic on a clock the caller gives, so tests drive the time.
#pragma once

#include <cstdint>

class Clock;

class AnswerMatcher {
public:
    static constexpr int TICK_MS = 60;

    enum class LineIs { Answer, Stray };

    explicit AnswerMatcher(const Clock& clock, int tickMs = TICK_MS);

    const Clock& clock() const { return clock_; }
    // A query waits for its answer.
    bool waiting() const { return waiting_; }
    // The monotonic time from which the next query may go (meaningful while
    // nothing waits).
    std::int64_t nextSendAtMs(bool paced = true) const;
    // Nothing waits and the pause after the previous query is over.
    bool maySend(bool paced = true) const;
    // The monotonic time at which the waiting query times out.
    std::int64_t deadlineMs() const { return deadlineMs_; }
    // The waiting query's time-out has passed.
    bool timeOutDue() const;

    // A query has just left with the given time-out.
    void querySent(int timeoutMs, bool paced = true);
    // A line has just arrived: the waiting query's answer, or a stray.
    LineIs lineArrived();
    // The waiting query gets no answer any more.
    void timedOut();
    // The waiting query's call has ended on a bus whose read waits for the
    // answer or the bus's own time-out (GPIB): nothing late can follow, so
    // only the pause counts, from SentAtMs, when the query really left.
    void callEnded(std::int64_t sentAtMs);
    // The link closed or hung up: whatever waited is gone, and the next query
    // after an open may go at once.
    void reset();

private:
    const Clock& clock_;
    int tickMs_;
    bool waiting_ = false;
    bool sentOnce_ = false;
    int timeoutMs_ = 0;
    std::int64_t sentMs_ = 0;
    // When the last paced query left: the tick counts from there.
    std::int64_t pacedSentMs_ = 0;
    std::int64_t deadlineMs_ = 0;
    std::int64_t quietUntilMs_ = 0;
};
