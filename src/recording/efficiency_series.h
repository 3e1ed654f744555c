#pragma once

#include <cstdint>
#include <optional>

#include "recording/history_series.h"
#include "recording/reading.h"

namespace meter::recording {

/// The power path as it stands at one instant: meter 1 measures the input,
/// meter 2 the output, meter 3 the load.
struct PowerPath {
    std::int64_t unixMs = 0;
    /// P(2) / P(1), when both meters answered within the fresh span and P(1)
    /// is a known power other than 0.
    std::optional<double> efficiency;
    /// P(3), when meter 3 answered within the fresh span.
    std::optional<double> loadPowerW;
    bool operator==(const PowerPath&) const = default;
};

/// Follows the latest power of meters 1, 2 and 3 and keeps the efficiency and
/// the load power over time (channels 0 and 1 of its series) for the chart.
class EfficiencySeries {
public:
    /// A meter's power counts for this long after its reading (steady clock).
    static constexpr std::int64_t kFreshMs = 2000;
    enum Channel : std::size_t { kEfficiency = 0, kLoadPower = 1 };

    explicit EfficiencySeries(std::size_t bucketsPerLevel = 4096) : m_series(bucketsPerLevel) {}

    /// Takes a reading of any address (others are ignored) and, for meters
    /// 1 to 3, returns the power path at that reading's instant and adds it
    /// to the series.
    std::optional<PowerPath> add(const Reading& reading);
    /// The power path at `steadyMs` from the readings so far, for a live
    /// figure that must go blank when a meter stops answering.
    PowerPath at(std::int64_t steadyMs, std::int64_t unixMs) const;

    const HistorySeries& series() const { return m_series; }
    void clear();

private:
    struct Latest {
        std::int64_t steadyMs = 0;
        registers::ScaledValue power;
        bool seen = false;
    };
    std::optional<double> freshPower(int meter, std::int64_t steadyMs) const;

    Latest m_latest[3];
    HistorySeries m_series;
};

} // namespace meter::recording
