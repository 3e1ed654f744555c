#pragma once

namespace meter::trend {

/// The trend window's three charts, top to bottom, as QCustomPlot axis rects.
enum Chart { kVoltageChart, kCurrentChart, kPowerChart, kCharts };

} // namespace meter::trend
