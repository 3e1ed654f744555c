#include "recording/trend_series.h"

#include <algorithm>
#include <cstddef>

namespace meter::recording {

namespace {

std::vector<TrendColumn> toColumns(const std::vector<HistoryBucket>& buckets, std::size_t channel, double scale)
{
    std::vector<TrendColumn> columns;
    columns.reserve(buckets.size());
    for (const HistoryBucket& bucket : buckets) {
        if (!bucket.has(channel))
            continue;
        columns.push_back({bucket.firstMs + (bucket.lastMs - bucket.firstMs) / 2,
                           static_cast<double>(bucket.min[channel]) * scale,
                           static_cast<double>(bucket.max[channel]) * scale});
    }
    return columns;
}

} // namespace

void TrendSeries::add(const Reading& reading)
{
    m_history.add(reading);
    m_powerPath.add(reading);
}

std::optional<TrendViewport::Range> TrendSeries::extent() const
{
    std::optional<TrendViewport::Range> extent;
    for (int address : m_history.addresses()) {
        const HistorySeries& series = *m_history.series(address);
        if (!extent)
            extent = TrendViewport::Range{series.firstMs(), series.lastMs()};
        extent->from = std::min(extent->from, series.firstMs());
        extent->to = std::max(extent->to, series.lastMs());
    }
    return extent;
}

TrendSeries::MeterColumns TrendSeries::columns(int address, TrendViewport::Range range, int count)
{
    const HistorySeries* series = m_history.series(address);
    if (series == nullptr)
        return {};
    const std::vector<HistoryBucket> buckets =
        m_meterColumns[address].columns(*series, range.from, range.to, static_cast<std::size_t>(std::max(count, 1)));
    return {toColumns(buckets, ReadingHistory::kVoltage, 1.0), toColumns(buckets, ReadingHistory::kCurrent, 1.0),
            toColumns(buckets, ReadingHistory::kPower, 1.0)};
}

std::vector<TrendColumn> TrendSeries::efficiencyColumns(TrendViewport::Range range, int count)
{
    return toColumns(m_efficiencyColumns.columns(m_powerPath.series(), range.from, range.to,
                                                 static_cast<std::size_t>(std::max(count, 1))),
                     EfficiencySeries::kEfficiency, 100.0);
}

} // namespace meter::recording
