#include "recording/series_gaps.h"

#include <algorithm>

namespace meter::recording {

std::optional<SeriesGaps::Gap> SeriesGaps::add(std::int64_t unixMs, std::int64_t steadyMs)
{
    std::optional<Gap> gap;
    // A reading out of order says nothing about the rhythm of the others.
    if (m_lastSteadyMs && steadyMs < *m_lastSteadyMs)
        return gap;
    if (m_lastSteadyMs) {
        const std::int64_t interval = steadyMs - *m_lastSteadyMs;
        // The limit never falls below kMinGapMs: most readings are decided
        // without the median.
        if (interval > GapRule::kMinGapMs) {
            const auto period = m_period.ms();
            if (period && GapRule::isGap(interval, *period)) {
                gap = Gap{m_lastUnixMs, unixMs};
                if (m_gaps.size() == kMaxGaps)
                    m_gaps.pop_front();
                m_gaps.push_back(*gap);
            }
        }
        m_period.note(interval);
    }
    m_lastSteadyMs = steadyMs;
    m_lastUnixMs = unixMs;
    return gap;
}

bool SeriesGaps::breaksBetween(std::int64_t earlierMs, std::int64_t laterMs) const
{
    const auto after = std::upper_bound(m_gaps.begin(), m_gaps.end(), earlierMs,
                                        [](std::int64_t ms, const Gap& gap) { return ms < gap.firstAfterMs; });
    return after != m_gaps.end() && after->firstAfterMs <= laterMs;
}

void SeriesGaps::clear()
{
    *this = SeriesGaps();
}

} // namespace meter::recording
