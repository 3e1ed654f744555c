#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recording/history_series.h"

namespace meter::recording {

/// What the trend's two cursors say about one series between them, worked
/// out from the readings themselves, never from a chart's columns.
struct RangeStatistics {
    /// The value at each cursor, on the straight line between the readings
    /// either side; none outside the readings or inside a gap.
    std::optional<double> atFrom;
    std::optional<double> atTo;
    std::optional<double> difference; ///< atTo − atFrom
    std::optional<double> min;
    std::optional<double> max;
    /// Over time, not over readings: a stretch read twice as often does not
    /// count twice.
    std::optional<double> mean;
    /// The trapezoidal integral in value × hours: Ah from a current in A, Wh
    /// from a power in W.
    std::optional<double> integralHours;
    std::size_t readings = 0;
    /// Time between readings that counts as a gap (GapRule, on the median
    /// interval of the readings): neither integrated nor interpolated across.
    std::int64_t gapMs = 0;
    /// Part of the range survives only as min/max buckets of older readings:
    /// min and max still hold, the rest is not given.
    bool fromBuckets = false;
};

/// The statistics of `channel` over [fromMs, toMs] from `buckets` (oldest
/// first, as HistorySeries::range gives them; pass a range a little wider
/// than the cursors', so that the readings either side of each are there).
RangeStatistics rangeStatistics(const std::vector<HistoryBucket>& buckets, std::size_t channel, std::int64_t fromMs,
                                std::int64_t toMs);
/// The same from a series, with the readings either side of each cursor
/// however far away they are (a cursor in a long silence).
RangeStatistics rangeStatistics(const HistorySeries& series, std::size_t channel, std::int64_t fromMs,
                                std::int64_t toMs);

} // namespace meter::recording
