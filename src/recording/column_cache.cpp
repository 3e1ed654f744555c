#include "recording/column_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace meter::recording {

namespace {

// A range whose width changed by less than this part of a column keeps the
// grid: read back from a chart axis it may differ by a millisecond from one
// look to the next, and a range of all readings grows with each of them.
constexpr double kSpanSlackColumns = 0.25;

std::int64_t middleOf(const HistoryBucket& bucket)
{
    return bucket.firstMs + (bucket.lastMs - bucket.firstMs) / 2;
}

} // namespace

std::int64_t ColumnCache::startOf(std::int64_t column) const
{
    return m_originMs + static_cast<std::int64_t>(std::ceil(m_msPerColumn * static_cast<double>(column)));
}

std::int64_t ColumnCache::columnOf(std::int64_t ms) const
{
    auto column = static_cast<std::int64_t>(std::floor(static_cast<double>(ms - m_originMs) / m_msPerColumn));
    // The division may land a hair either side of a column's edge.
    while (ms >= startOf(column + 1))
        ++column;
    while (ms < startOf(column))
        --column;
    return column;
}

std::vector<HistoryBucket> ColumnCache::columns(const HistorySeries& series, std::int64_t fromMs, std::int64_t toMs,
                                                std::size_t count)
{
    std::vector<HistoryBucket> out;
    if (count == 0 || toMs < fromMs || series.empty())
        return out;
    const std::int64_t span = toMs - fromMs + 1;
    if (count != m_count ||
        static_cast<double>(std::abs(span - m_spanMs)) > std::max(m_msPerColumn * kSpanSlackColumns, 2.0)) {
        m_count = count;
        m_spanMs = span;
        m_originMs = fromMs;
        m_msPerColumn = static_cast<double>(span) / static_cast<double>(count);
        m_slots.clear();
    }
    follow(series);
    const std::int64_t first = columnOf(fromMs) - 1;
    const std::int64_t last = columnOf(toMs);
    cover(first, last);
    // Runs of columns to fold again, each from one look at the series.
    for (std::int64_t c = first; c <= last;) {
        if (m_slots[static_cast<std::size_t>(c - m_first)].valid) {
            ++c;
            continue;
        }
        std::int64_t end = c;
        while (end + 1 <= last && !m_slots[static_cast<std::size_t>(end + 1 - m_first)].valid)
            ++end;
        fold(series, c, end);
        c = end + 1;
    }
    out.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t c = first; c <= last; ++c) {
        const HistoryBucket& bucket = m_slots[static_cast<std::size_t>(c - m_first)].bucket;
        // The column before the range only for a bucket reaching into it.
        if (bucket.count > 0 && (c > first || bucket.lastMs >= fromMs))
            out.push_back(bucket);
    }
    return out;
}

void ColumnCache::follow(const HistorySeries& series)
{
    const std::array<std::int64_t, HistorySeries::kLevels> starts = series.levelStarts();
    // The last level merges at its front, which moves nothing; it is never
    // reached at the line's rate, so it only costs a full fold.
    const bool lastLevelInUse = starts.back() != std::numeric_limits<std::int64_t>::max();
    if (&series != m_series || series.points() < m_points || m_points == 0 || lastLevelInUse) {
        m_slots.clear();
    } else if (series.points() != m_points) {
        // New readings fall from the last one on.
        invalidate(m_lastMs, series.lastMs());
        // A level whose oldest bucket moved merged the buckets in between into
        // the next level, whose newest bucket lies there as well.
        for (std::size_t level = 0; level < starts.size(); ++level) {
            const std::int64_t before = m_levelStarts[level];
            if (before != starts[level] && before != std::numeric_limits<std::int64_t>::max() &&
                starts[level] != std::numeric_limits<std::int64_t>::max())
                invalidate(std::min(before, starts[level]), std::max(before, starts[level]));
        }
    }
    m_series = &series;
    m_points = series.points();
    m_lastMs = series.lastMs();
    m_levelStarts = starts;
}

void ColumnCache::invalidate(std::int64_t fromMs, std::int64_t toMs)
{
    if (m_slots.empty())
        return;
    const std::int64_t from = std::max(columnOf(fromMs), m_first);
    const std::int64_t to = std::min(columnOf(toMs), m_first + static_cast<std::int64_t>(m_slots.size()) - 1);
    for (std::int64_t c = from; c <= to; ++c)
        m_slots[static_cast<std::size_t>(c - m_first)].valid = false;
}

void ColumnCache::cover(std::int64_t first, std::int64_t last)
{
    const auto held = static_cast<std::int64_t>(m_slots.size());
    if (m_slots.empty() || last < m_first || first >= m_first + held) {
        m_slots.assign(static_cast<std::size_t>(last - first + 1), Slot{});
        m_first = first;
        return;
    }
    for (; m_first > first; --m_first)
        m_slots.push_front(Slot{});
    for (; m_first < first; ++m_first)
        m_slots.pop_front();
    m_slots.resize(static_cast<std::size_t>(last - first + 1));
}

void ColumnCache::fold(const HistorySeries& series, std::int64_t first, std::int64_t last)
{
    const std::int64_t fromMs = startOf(first);
    const std::int64_t untilMs = startOf(last + 1);
    for (std::int64_t c = first; c <= last; ++c)
        m_slots[static_cast<std::size_t>(c - m_first)] = Slot{HistoryBucket{}, true};
    std::int64_t column = first;
    std::int64_t nextStart = startOf(first + 1);
    for (const HistoryBucket& bucket : series.range(fromMs, untilMs - 1)) {
        const std::int64_t middle = middleOf(bucket);
        if (middle < fromMs || middle >= untilMs)
            continue;
        // Most buckets fall in the column of the one before: one comparison.
        if (middle >= nextStart) {
            column = columnOf(middle);
            nextStart = startOf(column + 1);
        }
        HistoryBucket& into = m_slots[static_cast<std::size_t>(column - m_first)].bucket;
        if (into.count == 0)
            into = bucket;
        else
            into.merge(bucket);
    }
}

} // namespace meter::recording
