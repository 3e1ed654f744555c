#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace meter::recording {

/// Several readings folded into one: their first and last instants and, per
/// channel, the least, the greatest and the last value. A channel with no
/// known value in the bucket has min > max and a NaN last.
struct HistoryBucket {
    static constexpr std::size_t kChannels = 3;

    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
    std::uint32_t count = 0;
    std::array<float, kChannels> min{};
    std::array<float, kChannels> max{};
    std::array<float, kChannels> last{};

    bool has(std::size_t channel) const { return min[channel] <= max[channel]; }
    /// Folds `later` (which follows this bucket in time) into this one.
    void merge(const HistoryBucket& later);
};

/// One series of points within a fixed memory bound: the newest points at
/// full resolution and older ones in min/max buckets twice as wide per level.
/// Level 0 holds single points; when a level has more than its share, its two
/// oldest buckets merge into one of the next level. Merging keeps each
/// bucket's least and greatest value, so a spike is never lost, only told
/// with less time resolution.
///
/// With B buckets a level and L levels, memory is at most about B × L buckets
/// and the series keeps B × (2^L - 1) points before the last level starts to
/// merge its own buckets; a day at 11.5 points a second with B = 4096 uses 8
/// levels.
class HistorySeries {
public:
    static constexpr std::size_t kLevels = 24;

    explicit HistorySeries(std::size_t bucketsPerLevel = 4096);

    /// A point at `ms`, later than or at the last one (an earlier one is taken
    /// as at the last instant, so the buckets stay in order); NaN for a
    /// channel with no value.
    void add(std::int64_t ms, const std::array<float, HistoryBucket::kChannels>& values);

    /// Buckets that overlap [fromMs, toMs], oldest first, merged further in
    /// neighbouring runs so that there are at most `maxPoints` (0: no limit).
    std::vector<HistoryBucket> range(std::int64_t fromMs, std::int64_t toMs, std::size_t maxPoints = 0) const;
    /// The buckets that overlap [fromMs, toMs] folded into `count` columns of
    /// equal time, as a chart `count` pixels wide draws them: a column holds
    /// the buckets whose middle instant falls in it (before `fromMs`: the
    /// first column, after `toMs`: the last). Columns without a bucket are
    /// left out, so there are at most `count`, oldest first.
    std::vector<HistoryBucket> columns(std::int64_t fromMs, std::int64_t toMs, std::size_t count) const;

    void clear();
    bool empty() const { return m_points == 0; }
    std::uint64_t points() const { return m_points; }
    std::size_t buckets() const;
    std::int64_t firstMs() const;
    std::int64_t lastMs() const;
    /// Where each level's oldest bucket starts (INT64_MAX for an empty level):
    /// a merge moves it, so a reader can tell which stretch of time changed.
    std::array<std::int64_t, kLevels> levelStarts() const;
    /// Heap bytes held by the buckets, as allocated.
    std::size_t memoryBytes() const;

private:
    using Run = std::pair<std::deque<HistoryBucket>::const_iterator, std::deque<HistoryBucket>::const_iterator>;
    /// Each level's buckets that overlap [fromMs, toMs], oldest level (and so
    /// oldest time) first.
    std::array<Run, kLevels> runs(std::int64_t fromMs, std::int64_t toMs) const;
    void push(std::size_t level, const HistoryBucket& bucket);

    std::size_t m_bucketsPerLevel;
    std::array<std::deque<HistoryBucket>, kLevels> m_levels;
    std::uint64_t m_points = 0;
};

} // namespace meter::recording
