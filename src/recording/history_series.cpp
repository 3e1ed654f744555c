#include "history_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

HistorySeries::HistorySeries(std::size_t bucketsPerLevel) : m_bucketsPerLevel(std::max<std::size_t>(bucketsPerLevel, 2))
{
}

void HistorySeries::add(std::int64_t ms, const std::array<float, HistoryBucket::kChannels>& values)
{
    if (m_points > 0)
        ms = std::max(ms, lastMs());
    HistoryBucket b;
    b.firstMs = ms;
    b.lastMs = ms;
    b.count = 1;
    for (std::size_t c = 0; c < HistoryBucket::kChannels; ++c) {
        if (std::isnan(values[c])) {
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

std::vector<HistoryBucket> HistorySeries::range(std::int64_t fromMs, std::int64_t toMs, std::size_t maxPoints) const
{
    std::vector<HistoryBucket> out;
    for (std::size_t level = kLevels; level-- > 0;) {
        const std::deque<HistoryBucket>& buckets = m_levels[level];
        auto it = std::partition_point(buckets.begin(), buckets.end(),
                                       [&](const HistoryBucket& b) { return b.lastMs < fromMs; });
        for (; it != buckets.end() && it->firstMs <= toMs; ++it)
            out.push_back(*it);
    }
    if (maxPoints == 0 || out.size() <= maxPoints)
        return out;
    // Runs of equal length, each folded into one bucket.
    const std::size_t run = (out.size() + maxPoints - 1) / maxPoints;
    std::vector<HistoryBucket> folded;
    folded.reserve(maxPoints);
    for (std::size_t i = 0; i < out.size(); i += run) {
        HistoryBucket b = out[i];
        for (std::size_t j = i + 1; j < std::min(out.size(), i + run); ++j)
            b.merge(out[j]);
        folded.push_back(b);
    }
    return folded;
}

void HistorySeries::clear()
{
    for (auto& level : m_levels)
        level.clear();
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

std::size_t HistorySeries::memoryBytes() const
{
    // libstdc++ keeps a deque's elements in 512-byte blocks, plus a map of
    // block pointers; a level in use holds at least one block.
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kPerBlock = std::max<std::size_t>(1, kBlock / sizeof(HistoryBucket));
    std::size_t bytes = 0;
    for (const auto& level : m_levels) {
        const std::size_t blocks = level.size() / kPerBlock + 1;
        bytes += blocks * kPerBlock * sizeof(HistoryBucket) + (blocks + 8) * sizeof(void*);
    }
    return bytes;
}
