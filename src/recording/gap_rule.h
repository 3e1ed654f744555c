#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace meter::recording {

/// When readings count as stopped: a meter gone silent, the line closed, a
/// reconnect. The rotation's pairing, the cursors' statistics and the chart's
/// breaks all ask this one rule, so a stretch that the chart draws as a gap is
/// the same stretch the statistics leave out and no round pairs across it.
struct GapRule {
    /// More than this many read periods without a reading is a gap.
    static constexpr int kReadPeriods = 3;
    /// Never a gap below this: a turn whose reply timed out leaves a second
    /// without a reading, and two such turns in a row are not yet a silence.
    static constexpr std::int64_t kMinGapMs = 2500;

    /// The longest time between two readings that is still no gap, for a
    /// read period (the usual time between two readings).
    static constexpr std::int64_t limitMs(std::int64_t readPeriodMs)
    {
        return std::max<std::int64_t>(kReadPeriods * readPeriodMs, kMinGapMs);
    }
    static constexpr bool isGap(std::int64_t intervalMs, std::int64_t readPeriodMs)
    {
        return intervalMs > limitMs(readPeriodMs);
    }
};

/// The read period of a stream of readings: the median of the recent
/// intervals between them, so that one late reply or one gap does not move it.
class ReadPeriod {
public:
    static constexpr std::size_t kSamples = 9;

    void note(std::int64_t intervalMs)
    {
        if (m_intervals.size() < kSamples) {
            m_intervals.push_back(intervalMs);
            return;
        }
        m_intervals[m_next] = intervalMs;
        m_next = (m_next + 1) % kSamples;
    }
    /// None before two readings.
    std::optional<std::int64_t> ms() const
    {
        if (m_intervals.empty())
            return std::nullopt;
        std::vector<std::int64_t> sorted = m_intervals;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        return *middle;
    }
    void clear()
    {
        m_intervals.clear();
        m_next = 0;
    }

private:
    std::vector<std::int64_t> m_intervals; ///< a ring of the recent intervals
    std::size_t m_next = 0;
};

} // namespace meter::recording
