#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "recording/history_series.h"
#include "recording/reading.h"

namespace meter::recording {

/// The trend chart's memory: per slave address, the voltage, current and
/// power of every reading at its wall-clock time, in a HistorySeries.
class ReadingHistory {
public:
    enum Channel : std::size_t { kVoltage = 0, kCurrent = 1, kPower = 2 };
    /// Addresses beyond this many are not kept, so that a bus full of
    /// addresses cannot grow the history past its bound.
    static constexpr std::size_t kMaxAddresses = 8;

    explicit ReadingHistory(std::size_t bucketsPerLevel = 4096) : m_bucketsPerLevel(bucketsPerLevel) {}

    /// False when the reading's address is not kept.
    bool add(const Reading& reading);
    void clear() { m_series.clear(); }

    /// The addresses with points, lowest first.
    std::vector<int> addresses() const;
    /// Null for an address with no points.
    const HistorySeries* series(int address) const;
    /// As HistorySeries::range; empty for an address with no points.
    std::vector<HistoryBucket> range(int address, std::int64_t fromMs, std::int64_t toMs,
                                     std::size_t maxPoints = 0) const;
    /// As HistorySeries::columns; empty for an address with no points.
    std::vector<HistoryBucket> columns(int address, std::int64_t fromMs, std::int64_t toMs, std::size_t count) const;

    std::uint64_t points() const;
    std::size_t memoryBytes() const;

private:
    std::size_t m_bucketsPerLevel;
    std::map<int, HistorySeries> m_series;
};

} // namespace meter::recording
