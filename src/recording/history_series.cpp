/*
 * Keeps a series in a chain of levels, each a deque in time order, with the newest points in level
 * 0 and older time in higher levels. A new point enters level 0, and a level that overflows hands
 * its two oldest buckets, merged, to the next, which may overflow in turn. Readers therefore walk
 * the levels from last to first to get time order, and range and columns both fold what runs
 * finds. All of this rests on instants that never go backwards, which add ensures.
 */
#include "recording/history_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meter::recording {

// Keeps firstMs, so the order of the two matters. An unknown channel needs no special case for min
// and max, since its infinities lose every comparison; only last needs the test, or a NaN would
// replace a known value.
void HistoryBucket::merge(const HistoryBucket& later)
{
    lastMs = later.lastMs;
    count += later.count;
    for (std::size_t c = 0; c < kChannels; ++c) {
        min[c] = std::min(min[c], later.min[c]);
        max[c] = std::max(max[c], later.max[c]);
        if (later.has(c))
            last[c] = later.last[c];
    }
}

// At least two, because push takes two buckets from a level that is over its share: with 2, the
// third bucket triggers the merge and one stays behind, so a level once used is not emptied by
// merging.
HistorySeries::HistorySeries(std::size_t bucketsPerLevel) : m_bucketsPerLevel(std::max<std::size_t>(bucketsPerLevel, 2))
{
}

void HistorySeries::add(std::int64_t ms, const std::array<float, HistoryBucket::kChannels>& values)
{
    // Keeps firstMs and lastMs in order across the buckets, which the binary searches in runs
    // need.
    if (m_points > 0)
        ms = std::max(ms, lastMs());
    HistoryBucket b;
    b.firstMs = ms;
    b.lastMs = ms;
    b.count = 1;
    for (std::size_t c = 0; c < HistoryBucket::kChannels; ++c) {
        if (std::isnan(values[c])) {
            // An empty interval: has() is false for it, and merging it with a known value gives
            // that value.
            b.min[c] = std::numeric_limits<float>::infinity();
            b.max[c] = -std::numeric_limits<float>::infinity();
        } else {
            b.min[c] = b.max[c] = values[c];
        }
        b.last[c] = values[c];
    }
    push(0, b);
    ++m_points;
}

// Adds one bucket and restores the level's bound. With a share of 4, the fifth bucket makes the
// oldest two into one for the next level and leaves three here. At most one bucket goes up per
// call, so the recursion is no deeper than the number of levels.
void HistorySeries::push(std::size_t level, const HistoryBucket& bucket)
{
    std::deque<HistoryBucket>& buckets = m_levels[level];
    buckets.push_back(bucket);
    if (buckets.size() <= m_bucketsPerLevel)
        return;
    HistoryBucket merged = buckets[0];
    merged.merge(buckets[1]);
    buckets.pop_front();
    buckets.pop_front();
    if (level + 1 < kLevels)
        push(level + 1, merged);
    else
        buckets.push_front(merged); // the last level only grows coarser
}

// Two binary searches per level: the first finds the first bucket that does not end before fromMs,
// the second the first one that starts after toMs. Both ends count as inside. The iterators refer
// to the live deques, so they must be used before the next add or clear.
std::array<HistorySeries::Run, HistorySeries::kLevels> HistorySeries::runs(std::int64_t fromMs, std::int64_t toMs) const
{
    std::array<Run, kLevels> runs;
    for (std::size_t k = 0; k < kLevels; ++k) {
        const std::deque<HistoryBucket>& buckets = m_levels[kLevels - 1 - k];
        const auto begin = std::partition_point(buckets.begin(), buckets.end(),
                                                [&](const HistoryBucket& b) { return b.lastMs < fromMs; });
        const auto end =
            std::partition_point(begin, buckets.end(), [&](const HistoryBucket& b) { return b.firstMs <= toMs; });
        runs[k] = {begin, end};
    }
    return runs;
}

std::vector<HistoryBucket> HistorySeries::range(std::int64_t fromMs, std::int64_t toMs, std::size_t maxPoints) const
{
    const std::array<Run, kLevels> overlapping = runs(fromMs, toMs);
    std::size_t total = 0;
    for (const auto& [begin, end] : overlapping)
        total += static_cast<std::size_t>(end - begin);
    std::vector<HistoryBucket> out;
    // Folded in runs of equal length when there are more than asked for.
    const std::size_t fold = maxPoints == 0 || total <= maxPoints ? 1 : (total + maxPoints - 1) / maxPoints;
    // Rounded up, like the fold itself: 10 buckets with maxPoints 4 give a fold of 3 and 4
    // results, of 3, 3, 3 and 1 buckets.
    out.reserve((total + fold - 1) / fold);
    // Carried from one level to the next, so a run may span two levels; starting afresh at each
    // level could give more than maxPoints results.
    std::size_t inRun = 0;
    for (const auto& [begin, end] : overlapping) {
        for (auto it = begin; it != end; ++it) {
            if (inRun == 0)
                out.push_back(*it);
            else
                out.back().merge(*it);
            if (++inRun == fold)
                inRun = 0;
        }
    }
    return out;
}

std::vector<HistoryBucket> HistorySeries::columns(std::int64_t fromMs, std::int64_t toMs, std::size_t count) const
{
    std::vector<HistoryBucket> out;
    if (count == 0 || toMs < fromMs)
        return out;
    // Equal counts of buckets would give the newest level, single points,
    // many columns a pixel and the oldest few pixels a column.
    const double msPerColumn = static_cast<double>(toMs - fromMs + 1) / static_cast<double>(count);
    // The first whole millisecond of a column. For 0 to 9 ms in 4 columns, each is 2.5 ms wide and
    // they start at 0, 3, 5 and 8.
    const auto columnStart = [&](std::size_t column) {
        return fromMs + static_cast<std::int64_t>(std::ceil(msPerColumn * static_cast<double>(column)));
    };
    const auto columnOf = [&](std::int64_t ms) {
        // Clamped because a bucket that overlaps an end of the range can have its middle outside
        // it; a negative offset could not become an unsigned column.
        const double offset = static_cast<double>(std::clamp(ms, fromMs, toMs) - fromMs);
        std::size_t column = std::min(static_cast<std::size_t>(offset / msPerColumn), count - 1);
        // The division may land a hair either side of a column's edge.
        while (column + 1 < count && ms >= columnStart(column + 1))
            ++column;
        while (column > 0 && ms < columnStart(column))
            --column;
        return column;
    };
    out.reserve(count);
    std::size_t column = 0;
    std::int64_t nextStart = columnStart(1);
    for (const auto& [begin, end] : runs(fromMs, toMs)) {
        for (auto it = begin; it != end; ++it) {
            // Most buckets fall in the column of the one before: one comparison.
            const std::int64_t middle = it->firstMs + (it->lastMs - it->firstMs) / 2;
            // Middles never go backwards from one bucket to the next, so passing nextStart is the
            // only way to leave the current column. In the last column everything that follows is
            // merged.
            const bool later = middle >= nextStart && column + 1 < count;
            if (later || out.empty()) {
                // Computed rather than counted up by one, since a stretch without buckets can skip
                // many columns.
                column = columnOf(middle);
                nextStart = columnStart(column + 1);
                out.push_back(*it);
            } else {
                out.back().merge(*it);
            }
        }
    }
    return out;
}

void HistorySeries::clear()
{
    for (auto& level : m_levels)
        level.clear();
    // Also stops add from holding the next point to the old last instant, so a cleared series can
    // start at an earlier time.
    m_points = 0;
}

std::size_t HistorySeries::buckets() const
{
    std::size_t n = 0;
    for (const auto& level : m_levels)
        n += level.size();
    return n;
}

std::int64_t HistorySeries::firstMs() const
{
    // The oldest time is in the highest level in use. The test comes before the decrement, so the
    // unsigned index stops after level 0. An empty series gives 0, which empty() tells apart from
    // a real instant.
    for (std::size_t level = kLevels; level-- > 0;)
        if (!m_levels[level].empty())
            return m_levels[level].front().firstMs;
    return 0;
}

std::int64_t HistorySeries::lastMs() const
{
    for (const auto& level : m_levels)
        if (!level.empty())
            return level.back().lastMs;
    return 0;
}

std::array<std::int64_t, HistorySeries::kLevels> HistorySeries::levelStarts() const
{
    std::array<std::int64_t, kLevels> starts{};
    for (std::size_t level = 0; level < kLevels; ++level)
        starts[level] = m_levels[level].empty() ? std::numeric_limits<std::int64_t>::max() : m_levels[level].front().firstMs;
    return starts;
}

std::size_t HistorySeries::memoryBytes() const
{
    // libstdc++ keeps a deque's elements in 512-byte blocks, plus a map of
    // block pointers; a level in use holds at least one block.
    constexpr std::size_t kBlock = 512;
    // Whole blocks are counted even when partly filled. If a bucket takes 56 bytes, 9 fit in a
    // block, and a level of 20 buckets is counted as 20 / 9 + 1 = 3 blocks.
    constexpr std::size_t kPerBlock = std::max<std::size_t>(1, kBlock / sizeof(HistoryBucket));
    std::size_t bytes = 0;
    for (const auto& level : m_levels) {
        const std::size_t blocks = level.size() / kPerBlock + 1;
        bytes += blocks * kPerBlock * sizeof(HistoryBucket) + (blocks + 8) * sizeof(void*);
    }
    return bytes;
}

} // namespace meter::recording
