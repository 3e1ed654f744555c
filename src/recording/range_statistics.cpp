/*
 * Computes the figures for the stretch between two cursors from one channel of a history. The
 * series overload fetches buckets from somewhat beyond the range, and the bucket overload turns
 * them into points. Points outside the range only help to find the read period and the values at
 * the cursors; they are left out of the count, minimum and maximum. Once a folded bucket lies in
 * the range, the figures that need single readings are left unset.
 */
#include "recording/range_statistics.h"

#include <algorithm>
#include <cmath>

#include "recording/gap_rule.h"

namespace meter::recording {

namespace {

// Brings value times milliseconds to value times hours: 100 held for 1,800,000 ms gives 50.
constexpr double kMsPerHour = 3'600'000.0;

struct Point {
    std::int64_t ms;
    double value;
};

// The straight line between two readings: from 10 at 0 ms to 20 at 1000 ms, 250 ms gives 12.5. Two
// readings at the same instant have no slope, and the division would be by zero, so the later one
// counts.
double interpolate(const Point& a, const Point& b, std::int64_t ms)
{
    if (b.ms == a.ms)
        return b.value;
    return a.value + (b.value - a.value) * static_cast<double>(ms - a.ms) / static_cast<double>(b.ms - a.ms);
}

/// The median interval between the points, for the gap rule.
std::int64_t medianInterval(const std::vector<Point>& points)
{
    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < points.size(); ++i)
        intervals.push_back(points[i].ms - points[i - 1].ms);
    if (intervals.empty())
        return 0;
    // For an even number of intervals this is the upper of the two middle ones. One long silence
    // hardly matters: 1000, 1000, 1000 and 7000 give 1000.
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

bool isGapBetween(const Point& a, const Point& b, std::int64_t gapLimit)
{
    // A limit of 0 turns the rule off, and an interval equal to the limit is still no gap.
    return gapLimit > 0 && b.ms - a.ms > gapLimit;
}

/// The integral and the mean over the range, and the time of its gaps.
void addIntegral(const std::vector<Point>& points, std::int64_t fromMs, std::int64_t toMs, std::int64_t gapLimit,
                 RangeStatistics& stats)
{
    double integralMs = 0.0;
    std::int64_t coveredMs = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& a = points[i - 1];
        const Point& b = points[i];
        // Cuts the stretch to the range, so a gap or a trapezoid that reaches past a cursor counts
        // only with its inner part.
        const std::int64_t start = std::max(a.ms, fromMs);
        const std::int64_t end = std::min(b.ms, toMs);
        if (end <= start)
            continue;
        if (isGapBetween(a, b, gapLimit)) {
            stats.gapMs += end - start;
            continue;
        }
        // The trapezoid of the part of this stretch within the range.
        integralMs += (interpolate(a, b, start) + interpolate(a, b, end)) / 2.0 * static_cast<double>(end - start);
        coveredMs += end - start;
    }
    // The mean divides by the covered time alone, so gaps do not pull it towards zero. With
    // nothing covered, both figures stay unset.
    if (coveredMs > 0) {
        stats.integralHours = integralMs / kMsPerHour;
        stats.mean = integralMs / static_cast<double>(coveredMs);
    }
}

} // namespace

RangeStatistics rangeStatistics(const std::vector<HistoryBucket>& buckets, std::size_t channel, std::int64_t fromMs,
                                std::int64_t toMs)
{
    RangeStatistics stats;
    if (toMs < fromMs)
        std::swap(fromMs, toMs);
    std::vector<Point> points;
    for (const HistoryBucket& bucket : buckets) {
        if (!bucket.has(channel))
            continue;
        const bool inside = bucket.lastMs >= fromMs && bucket.firstMs <= toMs;
        // A folded bucket keeps no instants for its values, so it cannot become a point. It still
        // gives extremes and a count, though one that straddles a cursor gives them for its whole
        // width.
        if (bucket.count > 1) {
            if (inside) {
                stats.fromBuckets = true;
                stats.min = std::min(stats.min.value_or(bucket.min[channel]), static_cast<double>(bucket.min[channel]));
                stats.max = std::max(stats.max.value_or(bucket.max[channel]), static_cast<double>(bucket.max[channel]));
                stats.readings += bucket.count;
            }
            continue;
        }
        const Point point{bucket.firstMs, static_cast<double>(bucket.last[channel])};
        // Kept even outside the range, since a cursor between two readings needs the one beyond
        // it.
        points.push_back(point);
        if (point.ms >= fromMs && point.ms <= toMs) {
            ++stats.readings;
            stats.min = std::min(stats.min.value_or(point.value), point.value);
            stats.max = std::max(stats.max.value_or(point.value), point.value);
        }
    }
    if (stats.fromBuckets)
        return stats;

    const std::int64_t period = medianInterval(points);
    // No period (fewer than two readings): nothing to be a gap between.
    const std::int64_t gapLimit = period > 0 ? GapRule::limitMs(period) : 0;
    const auto isGap = [&](const Point& a, const Point& b) { return isGapBetween(a, b, gapLimit); };
    const auto valueAt = [&](std::int64_t ms) -> std::optional<double> {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Tested before the gap, so a cursor exactly on a reading has its value even when a
            // gap starts or ends there. Before the first point and after the last there is no
            // value, as nothing is extrapolated.
            if (points[i].ms == ms)
                return points[i].value;
            if (i > 0 && points[i - 1].ms < ms && ms < points[i].ms)
                return isGap(points[i - 1], points[i]) ? std::nullopt : std::optional(interpolate(points[i - 1], points[i], ms));
        }
        return std::nullopt;
    };
    stats.atFrom = valueAt(fromMs);
    stats.atTo = valueAt(toMs);
    // Both ends are needed; a cursor in a gap leaves the difference unset.
    if (stats.atFrom && stats.atTo)
        stats.difference = *stats.atTo - *stats.atFrom;

    addIntegral(points, fromMs, toMs, gapLimit, stats);
    return stats;
}

RangeStatistics rangeStatistics(const HistorySeries& series, std::size_t channel, std::int64_t fromMs,
                                std::int64_t toMs)
{
    // Done here as well as in the other overload, because the margins below must widen the range
    // and not narrow it.
    if (toMs < fromMs)
        std::swap(fromMs, toMs);
    if (series.empty())
        return {};
    // Widened until a reading lies beyond each cursor or the series ends.
    std::int64_t margin = 60'000;
    std::vector<HistoryBucket> buckets;
    for (;;) {
        const std::int64_t from = fromMs - margin;
        const std::int64_t to = toMs + margin;
        buckets = series.range(from, to);
        // Passing the start of the series also counts, or a cursor before the first reading would
        // never be satisfied. As the margin doubles, from 60 s to 120 s to 240 s, both conditions
        // are met in the end.
        const bool before = from <= series.firstMs() || (!buckets.empty() && buckets.front().lastMs < fromMs);
        const bool after = to >= series.lastMs() || (!buckets.empty() && buckets.back().firstMs > toMs);
        if (before && after)
            break;
        margin *= 2;
    }
    // Given the cursors and not the widened range, so the additional buckets do not enter the
    // count or the extremes.
    return rangeStatistics(buckets, channel, fromMs, toMs);
}

} // namespace meter::recording
