// When a query may go and whether a line is its answer. The source's answers
// carry no request id, so they are matched to queries by time alone, here:
// - a query goes no sooner than one tick after the previous one (counted in
//   microseconds: whole milliseconds would let a query go up to one short),
//   and not while the previous one still waits for its answer; a query
//   outside the polling schedule (not Paced) goes as soon as nothing waits,
//   and does not move the next paced query;
// - a line is the answer of the waiting query only when it arrives within
//   that query's time-out, counted in milliseconds from when the query left;
//   any other line is a stray;
// - after a time-out or a stray the line must stay quiet for one time-out
//   before the next query, so a late answer is never taken for the next one;
// - a query that timed out still owes its answer: the source answers in
//   order, so the next line to come is that answer, however late, and a
//   stray wherever it lands (also inside a later query's time-out). An owed
//   answer is waited for LATE_ANSWER_HORIZON_MS; a source that dropped it
//   costs the one answer taken in its place.
//
// Plain logic on a clock the caller gives, so tests drive the time.
#pragma once

#include <cstdint>
#include <deque>

class Clock;

class AnswerMatcher {
public:
    static constexpr int TICK_MS = 60;
    // How long a timed-out query's answer is still expected.
    static constexpr int LATE_ANSWER_HORIZON_MS = 10000;

    enum class LineIs { Answer, Stray };

    explicit AnswerMatcher(const Clock& clock, int tickMs = TICK_MS);

    const Clock& clock() const { return clock_; }
    // A query waits for its answer.
    bool waiting() const { return waiting_; }
    // The monotonic time from which the next query may go (meaningful while
    // nothing waits), in microseconds, and as the first whole millisecond.
    std::int64_t nextSendAtUs(bool paced = true) const;
    std::int64_t nextSendAtMs(bool paced = true) const {
        return (nextSendAtUs(paced) + 999) / 1000;
    }
    // Nothing waits and the pause after the previous query is over.
    bool maySend(bool paced = true) const;
    // The monotonic time at which the waiting query times out.
    std::int64_t deadlineMs() const { return deadlineMs_; }
    // The waiting query's time-out has passed.
    bool timeOutDue() const;
    // Answers of timed-out queries that may still come.
    std::size_t owed() const { return owed_.size(); }

    // A query has just left with the given time-out.
    void querySent(int timeoutMs, bool paced = true);
    // A line has just arrived: the waiting query's answer, or a stray.
    LineIs lineArrived();
    // The waiting query gets no answer any more: its time-out passed, and
    // its answer is owed.
    void timedOut();
    // Something that is no answer came while the query waited (an overlong
    // line): the query is given up, and the line must be quiet again.
    void spoiled();
    // The waiting query's call has ended on a bus whose read waits for the
    // answer or the bus's own time-out (GPIB): nothing late can follow, so
    // only the pause counts, from SentAtUs, when the query really left.
    void callEnded(std::int64_t sentAtUs);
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
    // When the last paced query left (microseconds): the tick counts from there.
    std::int64_t pacedSentUs_ = 0;
    std::int64_t deadlineMs_ = 0;
    std::int64_t quietUntilMs_ = 0;
    // When each owed answer stops being expected, oldest first.
    std::deque<std::int64_t> owed_;
};
