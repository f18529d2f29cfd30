// The trend's values and their min/max level-of-detail pyramid: level 0
// holds the minimum, maximum, sum and count of every series over each run of
// 16 points, each level above over 4 buckets of the one below. The statistics
// of any index range then come from at most a few dozen buckets and raw
// points at its two ends, whatever its length, so a redraw costs what the
// pixels need rather than what the buffer holds.
//
// Points are numbered from the first ever appended; the oldest can be dropped
// and the newest taken back (a clock set back), and memory is held in chunks
// so neither moves the rest. NaN is "no value": it counts in no statistic.
//
// Plain logic, no widgets; not thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

constexpr int TREND_SERIES_COUNT = 24;
using TrendValues = std::array<float, TREND_SERIES_COUNT>;

// Min, max, sum and count of the values of one series over a range.
struct TrendStats {
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
    double sum = 0;
    std::uint32_t count = 0;

    bool empty() const { return count == 0; }
    double mean() const { return count ? sum / count : 0.0; }
};
using TrendStatsRow = std::array<TrendStats, TREND_SERIES_COUNT>;

// Elements indexed by a growing number, kept in chunks of Chunk elements so
// that dropping from the front frees memory without moving what stays.
template <typename T, std::size_t Chunk> class ChunkedRun {
public:
    std::uint64_t begin() const { return begin_; }
    std::uint64_t end() const { return end_; }
    T& operator[](std::uint64_t n) {
        const std::uint64_t offset = n - chunkBase_;
        return (*chunks_[offset / Chunk])[offset % Chunk];
    }
    const T& operator[](std::uint64_t n) const {
        const std::uint64_t offset = n - chunkBase_;
        return (*chunks_[offset / Chunk])[offset % Chunk];
    }
    T& push() {
        if (begin_ == end_) {
            chunks_.clear();
            chunkBase_ = end_ - end_ % Chunk;
            begin_ = end_;
        }
        if (end_ - chunkBase_ >= chunks_.size() * Chunk)
            chunks_.push_back(std::make_unique<std::array<T, Chunk>>());
        ++end_;
        return (*this)[end_ - 1];
    }
    // Forgets everything before N.
    void dropBefore(std::uint64_t n) {
        begin_ = std::min(std::max(begin_, n), end_);
        while (!chunks_.empty() && chunkBase_ + Chunk <= begin_) {
            chunks_.pop_front();
            chunkBase_ += Chunk;
        }
    }
    // Forgets everything from N on.
    void dropFrom(std::uint64_t n) {
        end_ = std::max(std::min(end_, n), begin_);
        while (!chunks_.empty() && chunkBase_ + (chunks_.size() - 1) * Chunk >= end_)
            chunks_.pop_back();
    }
    // Empty, numbering from Start.
    void reset(std::uint64_t start = 0) {
        chunks_.clear();
        begin_ = end_ = start;
        chunkBase_ = start - start % Chunk;
    }

private:
    std::deque<std::unique_ptr<std::array<T, Chunk>>> chunks_;
    std::uint64_t chunkBase_ = 0;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;
};

class TrendPyramid {
public:
    static constexpr std::uint64_t BASE_BUCKET = 16;
    static constexpr std::uint64_t FAN_OUT = 4;

    // Levels enough for Capacity points to fit in one top bucket.
    explicit TrendPyramid(std::size_t capacity);

    std::uint64_t begin() const { return values_.begin(); }
    std::uint64_t end() const { return values_.end(); }
    std::size_t size() const { return static_cast<std::size_t>(end() - begin()); }

    void append(const TrendValues& values);
    float value(std::uint64_t n, int series) const {
        return values_[n][static_cast<std::size_t>(series)];
    }
    const TrendValues& values(std::uint64_t n) const { return values_[n]; }
    void dropBefore(std::uint64_t n);
    void dropFrom(std::uint64_t n);
    void clear();

    // Statistics of every series over points [From, To), clamped to what is
    // held.
    void stats(std::uint64_t from, std::uint64_t to, TrendStatsRow& out) const;
    // Only min and max, folded into Min/Max (drawing's fast path); a series
    // without values leaves +inf/-inf.
    void minMax(std::uint64_t from, std::uint64_t to, TrendValues& min, TrendValues& max) const;

    std::size_t levelCount() const { return levels_.size(); }
    std::uint64_t bucketSpan(std::size_t level) const;

private:
    struct Bucket {
        TrendValues min;
        TrendValues max;
        std::array<double, TREND_SERIES_COUNT> sum;
        std::array<std::uint32_t, TREND_SERIES_COUNT> count;
        void clear();
        void add(const TrendValues& values);
        void add(const Bucket& other);
    };
    template <typename Take, typename TakeRaw>
    void walk(std::uint64_t from, std::uint64_t to, Take take, TakeRaw takeRaw) const;

    ChunkedRun<TrendValues, 4096> values_;
    // A deque: levels never move once made (a ChunkedRun cannot be copied).
    std::deque<ChunkedRun<Bucket, 256>> levels_;
};
