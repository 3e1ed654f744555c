#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/history_series.h"
#include "session/meter_totals.h"

namespace meter::session {

/// What one chart of a report shows: one channel of a meter's series over
/// the session, its gaps shaded and the line broken across them.
struct ChartSpec {
    std::string title;  ///< "Voltage (V)"
    std::size_t channel = 0;
    std::string colour; ///< an SVG colour, "#1f77b4"
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

/// The chart as an inline SVG element: drawn from the readings' buckets, so
/// that a program without a GUI library can write it.
std::string svgChart(const recording::HistorySeries& series, const std::vector<Gap>& gaps, const ChartSpec& spec);

/// Steps for an axis from `low` to `high`: 1, 2 or 5 times a power of ten,
/// about `count` of them.
double niceStep(double low, double high, int count);

} // namespace meter::session
