#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "recording/column_cache.h"
#include "recording/efficiency_series.h"
#include "recording/reading.h"
#include "recording/reading_history.h"
#include "recording/series_gaps.h"
#include "recording/trend_viewport.h"

namespace meter::recording {

/// One column of the chart: the lowest and highest value of the readings in
/// it, at the middle of their time.
struct TrendColumn {
    std::int64_t unixMs = 0;
    double low = 0.0;
    double high = 0.0;
    /// The readings stopped between the column before and this one: no line
    /// joins them.
    bool breakBefore = false;
    bool operator==(const TrendColumn&) const = default;
};

/// What the trend chart draws: every meter's readings and the power path, held
/// within bounds by the recording core, handed out as at most as many columns
/// of a time range as the chart has pixels.
class TrendSeries {
public:
    void add(const Reading& reading);

    /// The meters that have answered, lowest address first.
    std::vector<int> addresses() const { return m_history.addresses(); }
    /// The oldest and newest reading, wall clock.
    std::optional<TrendViewport::Range> extent() const;
    std::uint64_t readings() const { return m_history.points(); }
    /// Every meter's readings, for statistics computed from them.
    const ReadingHistory& history() const { return m_history; }
    std::size_t memoryBytes() const { return m_history.memoryBytes() + m_powerPath.series().memoryBytes(); }

    /// Voltage, current and power of one meter, from one walk of its history.
    struct MeterColumns {
        std::vector<TrendColumn> voltage, current, power;
    };
    /// The columns are kept from one call to the next (see ColumnCache), so
    /// these are not const.
    MeterColumns columns(int address, TrendViewport::Range range, int count);
    /// Where a meter's readings stopped and started again; null for an
    /// address with no readings.
    const SeriesGaps* gaps(int address) const;

    /// P(2)/P(1) in per cent; broken where meter 1 or 2 fell silent.
    std::vector<TrendColumn> efficiencyColumns(TrendViewport::Range range, int count);
    /// P(1) − P(2) in W, one point a rotation round; broken as the efficiency.
    std::vector<TrendColumn> lossColumns(TrendViewport::Range range, int count);
    /// The power path now: blank for a meter that has not answered lately.
    PowerPath powerPathAt(std::int64_t steadyMs, std::int64_t unixMs) const { return m_powerPath.at(steadyMs, unixMs); }
    /// When the live power path goes blank unless another reading comes.
    std::optional<std::int64_t> powerPathBlankFromMs() const { return m_powerPath.blankFromMs(); }

private:
    /// Marks breakBefore where the meters of `gaps` fell silent between two columns.
    std::vector<TrendColumn> withBreaks(std::vector<TrendColumn> columns, std::initializer_list<int> addresses) const;

    ReadingHistory m_history;
    std::map<int, SeriesGaps> m_gaps;
    EfficiencySeries m_powerPath;
    std::map<int, ColumnCache> m_meterColumns;
    ColumnCache m_efficiencyColumns;
    ColumnCache m_lossColumns;
};

} // namespace meter::recording
