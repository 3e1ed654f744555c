#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "recording/reading.h"
#include "trend_viewport.h"

enum class TrendQuantity { Voltage, Current, Power };

/// One column of the chart: the lowest and highest value in it.
struct TrendColumn {
    std::int64_t unixMs = 0;
    double low = 0.0;
    double high = 0.0;
    bool operator==(const TrendColumn&) const = default;
};

/// What the trend chart draws: every meter's readings and the efficiency of
/// the power path, each asked for as columns of a time range.
class TrendSeries {
public:
    void add(const Reading& reading);

    /// The meters that have answered, lowest address first.
    std::vector<int> addresses() const;
    /// The oldest and newest reading, wall clock.
    std::optional<TrendViewport::Range> extent() const;
    std::size_t readings() const { return m_readings; }

    std::vector<TrendColumn> columns(int address, TrendQuantity quantity, TrendViewport::Range range,
                                     int count) const;
    std::vector<TrendColumn> efficiencyColumns(TrendViewport::Range range, int count) const;

private:
    std::map<int, std::vector<Reading>> m_byAddress;
    std::size_t m_readings = 0;
};
