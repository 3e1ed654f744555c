/*
 * Collects the readings of the meters and turns a stretch of them into chart columns. Each reading
 * goes to the history and to the power path, and one the history accepts also goes to its meter's
 * gap list. On the way out a column cache reduces a series to buckets, toColumns() makes columns
 * of them, and the gap lists decide where the line breaks. A meter's own columns are broken while
 * they are made, efficiency and loss afterwards by withBreaks(), since they depend on two meters.
 */
#include "recording/trend_series.h"

#include <algorithm>
#include <cstddef>

namespace meter::recording {

namespace {

/// A column for each bucket with a value of `channel`, broken where `gaps`
/// (if any) has a silence between its last reading and the next column's
/// first.
std::vector<TrendColumn> toColumns(const std::vector<HistoryBucket>& buckets, std::size_t channel, double scale,
                                   const SeriesGaps* gaps = nullptr)
{
    std::vector<TrendColumn> columns;
    columns.reserve(buckets.size());
    const HistoryBucket* previous = nullptr;
    for (const HistoryBucket& bucket : buckets) {
        if (!bucket.has(channel))
            continue;
        // A bucket without the channel leaves `previous` alone, so a silence across it still
        // breaks the line. With the last reading at 10000 and this bucket starting at 20000, a gap
        // ending at 20000 breaks the line; one that ended at 10000 does not.
        const bool broken = previous != nullptr && gaps != nullptr && gaps->breaksBetween(previous->lastMs, bucket.firstMs);
        // Half the difference is added to the start instead of summing two large times: 1000 to
        // 1500 gives 1250.
        columns.push_back({bucket.firstMs + (bucket.lastMs - bucket.firstMs) / 2,
                           static_cast<double>(bucket.min[channel]) * scale,
                           static_cast<double>(bucket.max[channel]) * scale, broken});
        previous = &bucket;
    }
    return columns;
}

} // namespace

void TrendSeries::add(const Reading& reading)
{
    // The gap list sees only readings the history accepted, so that the breaks belong to what is
    // drawn.
    if (m_history.add(reading))
        m_gaps[reading.address].add(reading.unixMs, reading.steadyMs);
    m_powerPath.add(reading);
}

std::optional<TrendViewport::Range> TrendSeries::extent() const
{
    std::optional<TrendViewport::Range> extent;
    for (int address : m_history.addresses()) {
        const HistorySeries& series = *m_history.series(address);
        if (!extent)
            extent = TrendViewport::Range{series.firstMs(), series.lastMs()};
        // Meters may start and stop at different times: 100 to 500 and 50 to 400 give 50 to 500.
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
    // A count below 1 is raised to 1: cast to size_t, -1 would ask for a huge number of columns.
    const std::vector<HistoryBucket> buckets =
        m_meterColumns[address].columns(*series, range.from, range.to, static_cast<std::size_t>(std::max(count, 1)));
    const SeriesGaps* silences = gaps(address);
    return {toColumns(buckets, ReadingHistory::kVoltage, 1.0, silences),
            toColumns(buckets, ReadingHistory::kCurrent, 1.0, silences),
            toColumns(buckets, ReadingHistory::kPower, 1.0, silences)};
}

const SeriesGaps* TrendSeries::gaps(int address) const
{
    const auto found = m_gaps.find(address);
    return found == m_gaps.end() ? nullptr : &found->second;
}

std::vector<TrendColumn> TrendSeries::withBreaks(std::vector<TrendColumn> columns,
                                                 std::initializer_list<int> addresses) const
{
    // A round's point lies at the later of its pair: a silence of either
    // meter ends between the point before it and the point after it.
    for (int address : addresses) {
        const SeriesGaps* silences = gaps(address);
        if (silences == nullptr)
            continue;
        // The first column has none before it to be parted from. Marks already set are kept, so
        // one meter's silence is enough.
        for (std::size_t i = 1; i < columns.size(); ++i)
            columns[i].breakBefore =
                columns[i].breakBefore || silences->breaksBetween(columns[i - 1].unixMs, columns[i].unixMs);
    }
    return columns;
}

std::vector<TrendColumn> TrendSeries::efficiencyColumns(TrendViewport::Range range, int count)
{
    const PowerPathMeters meters;
    // The factor 100 turns a ratio into per cent: 0.93 becomes 93.
    return withBreaks(toColumns(m_efficiencyColumns.columns(m_powerPath.series(), range.from, range.to,
                                                            static_cast<std::size_t>(std::max(count, 1))),
                                EfficiencySeries::kEfficiency, 100.0),
                      {meters.input, meters.output});
}

std::vector<TrendColumn> TrendSeries::lossColumns(TrendViewport::Range range, int count)
{
    const PowerPathMeters meters;
    return withBreaks(toColumns(m_lossColumns.columns(m_powerPath.series(), range.from, range.to,
                                                      static_cast<std::size_t>(std::max(count, 1))),
                                EfficiencySeries::kLoss, 1.0),
                      {meters.input, meters.output});
}

} // namespace meter::recording
