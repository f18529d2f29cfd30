#include "trendpyramid.h"

#include <algorithm>

void TrendPyramid::Bucket::clear() {
    min.fill(std::numeric_limits<float>::infinity());
    max.fill(-std::numeric_limits<float>::infinity());
    sum.fill(0.0);
    count.fill(0);
}

void TrendPyramid::Bucket::add(const TrendValues& values) {
    for (std::size_t s = 0; s < values.size(); ++s) {
        const float v = values[s];
        // NaN fails every comparison, so it changes neither bound; the
        // count skips it explicitly.
        if (v == v) {
            min[s] = std::min(min[s], v);
            max[s] = std::max(max[s], v);
            sum[s] += v;
            ++count[s];
        }
    }
}

void TrendPyramid::Bucket::add(const Bucket& other) {
    for (std::size_t s = 0; s < min.size(); ++s) {
        min[s] = std::min(min[s], other.min[s]);
        max[s] = std::max(max[s], other.max[s]);
        sum[s] += other.sum[s];
        count[s] += other.count[s];
    }
}

TrendPyramid::TrendPyramid(std::size_t capacity) {
    std::uint64_t span = BASE_BUCKET;
    levels_.emplace_back();
    while (span < capacity) {
        span *= FAN_OUT;
        levels_.emplace_back();
    }
}

std::uint64_t TrendPyramid::bucketSpan(std::size_t level) const {
    std::uint64_t span = BASE_BUCKET;
    for (std::size_t k = 0; k < level; ++k)
        span *= FAN_OUT;
    return span;
}

void TrendPyramid::append(const TrendValues& values) {
    values_.push() = values;
    // A bucket is made only once all its points are in: queries take whole
    // buckets only, so a partial one would never be read.
    const std::uint64_t end = values_.end();
    std::uint64_t span = 1;
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const std::uint64_t childSpan = span;
        span = bucketSpan(k);
        if (end % span != 0)
            break;
        auto& level = levels_[k];
        const std::uint64_t bucket = end / span - 1;
        if (level.begin() == level.end() || level.end() != bucket)
            level.reset(bucket);
        Bucket& b = level.push();
        b.clear();
        // Parts already dropped are left out: such a bucket straddles the
        // oldest point kept and is never taken whole.
        if (k == 0) {
            for (std::uint64_t n = std::max(bucket * span, values_.begin()); n < end; ++n)
                b.add(values_[n]);
        } else {
            const auto& below = levels_[k - 1];
            for (std::uint64_t c = std::max(bucket * span / childSpan, below.begin());
                 c < end / childSpan; ++c)
                b.add(below[c]);
        }
    }
}

void TrendPyramid::dropBefore(std::uint64_t n) {
    values_.dropBefore(n);
    std::uint64_t span = BASE_BUCKET;
    for (auto& level : levels_) {
        // A bucket that still holds a kept point stays; its statistics
        // include dropped points, so queries never take it whole (see walk).
        level.dropBefore(values_.begin() / span);
        span *= FAN_OUT;
    }
}

void TrendPyramid::dropFrom(std::uint64_t n) {
    if (n >= values_.end())
        return;
    values_.dropFrom(n);
    std::uint64_t span = BASE_BUCKET;
    for (auto& level : levels_) {
        level.dropFrom(values_.end() / span);
        span *= FAN_OUT;
    }
}

void TrendPyramid::clear() {
    const std::uint64_t next = values_.end();
    values_.reset(next);
    for (auto& level : levels_)
        level.reset();
}

// Splits [From, To) into raw points at its ends and whole buckets, taking
// each level's buckets while the bounds are not yet aligned to the level
// above: every bucket taken lies inside the range, so none holds a dropped
// point.
template <typename Take, typename TakeRaw>
void TrendPyramid::walk(std::uint64_t from, std::uint64_t to, Take take, TakeRaw takeRaw) const {
    std::uint64_t lo = std::max(from, values_.begin());
    std::uint64_t hi = std::min(to, values_.end());
    if (lo >= hi)
        return;
    while (lo < hi && lo % BASE_BUCKET != 0)
        takeRaw(values_[lo++]);
    while (hi > lo && hi % BASE_BUCKET != 0)
        takeRaw(values_[--hi]);
    std::uint64_t span = BASE_BUCKET;
    for (std::size_t k = 0; k < levels_.size() && lo < hi; ++k) {
        const auto& level = levels_[k];
        const bool top = k + 1 == levels_.size();
        const std::uint64_t next = span * FAN_OUT;
        while (lo < hi && (top || lo % next != 0)) {
            take(level[lo / span]);
            lo += span;
        }
        while (hi > lo && hi % next != 0) {
            hi -= span;
            take(level[hi / span]);
        }
        span = next;
    }
}

void TrendPyramid::stats(std::uint64_t from, std::uint64_t to, TrendStatsRow& out) const {
    Bucket total;
    total.clear();
    walk(
        from, to, [&](const Bucket& b) { total.add(b); },
        [&](const TrendValues& v) { total.add(v); });
    for (std::size_t s = 0; s < out.size(); ++s)
        out[s] = {total.min[s], total.max[s], total.sum[s], total.count[s]};
}

void TrendPyramid::minMax(std::uint64_t from, std::uint64_t to, TrendValues& min,
                          TrendValues& max) const {
    walk(
        from, to,
        [&](const Bucket& b) {
            for (std::size_t s = 0; s < min.size(); ++s) {
                min[s] = std::min(min[s], b.min[s]);
                max[s] = std::max(max[s], b.max[s]);
            }
        },
        [&](const TrendValues& v) {
            // std::min(a, NaN) and std::max(a, NaN) both keep a, so a missing
            // value changes nothing, and the loop stays branch-free.
            for (std::size_t s = 0; s < min.size(); ++s) {
                min[s] = std::min(min[s], v[s]);
                max[s] = std::max(max[s], v[s]);
            }
        });
}
