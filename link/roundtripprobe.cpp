/*
 * Sends a link the same query a set number of times and reports the median and the longest answer
 * time. askNext keeps itself going: each outcome schedules the next call through a timer, so there
 * is one query in flight at a time and clock_ can serve them all. Once asked_ reaches count_, the
 * callback given to start() gets the result.
 */
#include "roundtripprobe.h"

#include "answermatcher.h"
#include "comport.h"
#include "link.h"

#include <QTimer>

#include <algorithm>

RoundTripProbe::RoundTripProbe(Link& link, QByteArray query, int count, int timeoutMs,
                               QObject* parent)
    : QObject(parent), link_(link), query_(std::move(query)), count_(count), timeoutMs_(timeoutMs) {
}

void RoundTripProbe::start(std::function<void(const RoundTrip& result)> done) {
    done_ = std::move(done);
    running_ = true;
    asked_ = 0;
    times_.clear();
    askNext();
}

void RoundTripProbe::askNext() {
    if (asked_ == count_) {
        running_ = false;
        RoundTrip result;
        result.asked = asked_;
        result.answered = static_cast<int>(times_.size());
        // For an even count this is the upper middle value: 10, 12, 14 and 20 ms give 14. Without
        // an answer both times stay 0.
        if (!times_.empty()) {
            std::sort(times_.begin(), times_.end());
            result.medianMs = times_[times_.size() / 2];
            result.maxMs = times_.back();
        }
        if (done_)
            done_(result);
        return;
    }
    ++asked_;
    clock_.start();
    try {
        link_.ask(
            query_, this,
            [this](const LinkAnswer& answer) {
                if (answer.answered())
                    times_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
                if (answer.outcome == LinkAnswer::Outcome::Lost)
                    asked_ = count_; // nothing more will come
                // Queries go a tick apart: the next is asked once it may
                // leave at once, so its time is the line's alone.
                QTimer::singleShot(AnswerMatcher::TICK_MS + 1, this, [this] { askNext(); });
            },
            timeoutMs_);
    } catch (const ComPortError&) {
        // Makes the call below take the finishing branch, so the callback still gets its result.
        asked_ = count_;
        askNext();
    }
}
