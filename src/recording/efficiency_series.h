#pragma once

#include <cstdint>
#include <optional>

#include "recording/history_series.h"
#include "recording/reading.h"
#include "recording/round_pairing.h"

namespace meter::recording {

/// The power path as it stands at one instant: meter 1 measures the input,
/// meter 2 the output, meter 3 the load.
struct PowerPath {
    std::int64_t unixMs = 0;
    /// P(2) / P(1) of the newest rotation round with both, while it stands
    /// (see RoundPairing); none when P(1) is 0.
    std::optional<double> efficiency;
    /// P(1) − P(2) of the same round, W.
    std::optional<double> lossW;
    /// P(3) of the newest round that read meter 3.
    std::optional<double> loadPowerW;
    bool operator==(const PowerPath&) const = default;
};

/// Follows the power of meters 1, 2 and 3 round by round and keeps the
/// efficiency, the load power and the loss over time (channels of its
/// series) for the chart.
class EfficiencySeries {
public:
    enum Channel : std::size_t { kEfficiency = 0, kLoadPower = 1, kLoss = 2 };

    explicit EfficiencySeries(std::size_t bucketsPerLevel = 4096) : m_series(bucketsPerLevel) {}

    /// Takes a reading of any address and returns the power path when the
    /// reading added to it: a round's pair completed, or meter 3's power.
    std::optional<PowerPath> add(const Reading& reading);
    /// The power path at `steadyMs` from the readings so far, for a live
    /// figure that must go blank when a meter stops answering.
    PowerPath at(std::int64_t steadyMs, std::int64_t unixMs) const;
    /// The steady instant at which the live figure goes blank unless another
    /// reading comes; none while nothing is shown.
    std::optional<std::int64_t> blankFromMs() const { return m_pairing.silentFromMs(); }

    const HistorySeries& series() const { return m_series; }
    void clear();

private:
    RoundPairing m_pairing;
    HistorySeries m_series;
};

} // namespace meter::recording
