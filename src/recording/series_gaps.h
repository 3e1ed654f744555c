#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "recording/gap_rule.h"

namespace meter::recording {

/// Where one meter's readings stopped and started again (GapRule on that
/// meter's own read period), so that the chart breaks its line there instead
/// of joining the last reading before a silence to the first after it.
/// Decided as each reading comes, on the steady clock; kept at the wall-clock
/// instants the chart draws.
class SeriesGaps {
public:
    struct Gap {
        std::int64_t lastBeforeMs = 0; ///< wall clock of the reading before
        std::int64_t firstAfterMs = 0; ///< wall clock of the reading after
        bool operator==(const Gap&) const = default;
    };
    /// The oldest gaps go beyond this many: so far back the chart shows
    /// buckets, where a break is finer than a column anyway.
    static constexpr std::size_t kMaxGaps = 4096;

    /// Returns the gap this reading ends, if it ends one.
    std::optional<Gap> add(std::int64_t unixMs, std::int64_t steadyMs);

    /// Whether a gap ends after `earlierMs` and at or before `laterMs`: the
    /// line from a point at `earlierMs` to one at `laterMs` crosses a silence.
    bool breaksBetween(std::int64_t earlierMs, std::int64_t laterMs) const;

    const std::deque<Gap>& gaps() const { return m_gaps; }
    void clear();

private:
    ReadPeriod m_period;
    std::optional<std::int64_t> m_lastSteadyMs;
    std::int64_t m_lastUnixMs = 0;
    std::deque<Gap> m_gaps; ///< in time order
};

} // namespace meter::recording
