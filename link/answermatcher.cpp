#include "answermatcher.h"

#include "clock.h"
#include "link.h"

#include <algorithm>

AnswerMatcher::AnswerMatcher(const Clock& clock, int tickMs) : clock_(clock), tickMs_(tickMs) {}

std::int64_t AnswerMatcher::nextSendAtUs(bool paced) const {
    const std::int64_t quietUntilUs = quietUntilMs_ * 1000;
    if (!sentOnce_ || !paced)
        return quietUntilUs;
    return std::max(pacedSentUs_ + std::int64_t{tickMs_} * 1000, quietUntilUs);
}

bool AnswerMatcher::maySend(bool paced) const {
    return !waiting_ && clock_.monotonicUs() >= nextSendAtUs(paced);
}

bool AnswerMatcher::timeOutDue() const {
    return waiting_ && clock_.monotonicMs() > deadlineMs_;
}

void AnswerMatcher::querySent(int timeoutMs, bool paced) {
    timeoutMs_ = timeoutMs > 0 ? timeoutMs : Link::DEFAULT_TIMEOUT_MS;
    // One reading of the clock for both: the time-out counts in whole
    // milliseconds, as the clock's millisecond reading would give them.
    const std::int64_t nowUs = clock_.monotonicUs();
    sentMs_ = nowUs / 1000;
    if (paced)
        pacedSentUs_ = nowUs;
    deadlineMs_ = sentMs_ + timeoutMs_;
    waiting_ = true;
    sentOnce_ = true;
}

AnswerMatcher::LineIs AnswerMatcher::lineArrived() {
    const std::int64_t now = clock_.monotonicMs();
    while (!owed_.empty() && owed_.front() < now)
        owed_.pop_front();
    // The first line after a time-out is the late answer it owed, not the
    // answer of whatever query waits now.
    const bool late = !owed_.empty();
    if (late)
        owed_.pop_front();
    if (waiting_ && now <= deadlineMs_ && !late) {
        waiting_ = false;
        return LineIs::Answer;
    }
    // A stray while a query waits spoils that query too: its answer could be
    // either line.
    if (waiting_)
        waiting_ = false;
    quietUntilMs_ = now + (timeoutMs_ > 0 ? timeoutMs_ : Link::DEFAULT_TIMEOUT_MS);
    return LineIs::Stray;
}

void AnswerMatcher::timedOut() {
    if (!waiting_)
        return;
    waiting_ = false;
    owed_.push_back(sentMs_ + LATE_ANSWER_HORIZON_MS);
    quietUntilMs_ = std::max(quietUntilMs_, clock_.monotonicMs() + timeoutMs_);
}

void AnswerMatcher::spoiled() {
    waiting_ = false;
    quietUntilMs_ =
        std::max(quietUntilMs_,
                 clock_.monotonicMs() + (timeoutMs_ > 0 ? timeoutMs_ : Link::DEFAULT_TIMEOUT_MS));
}

void AnswerMatcher::callEnded(std::int64_t sentAtUs) {
    waiting_ = false;
    sentMs_ = std::max(sentMs_, sentAtUs / 1000);
    pacedSentUs_ = std::max(pacedSentUs_, sentAtUs);
}

void AnswerMatcher::reset() {
    waiting_ = false;
    owed_.clear();
    sentOnce_ = false;
    quietUntilMs_ = 0;
}
