/*
 * Files each reading under its slave address and answers the chart's queries from the series of
 * one address. add() creates a series on an address's first reading, so an address in the map has
 * had at least one. The queries look the address up through series() and give an empty result when
 * it is not there.
 */
#include "recording/reading_history.h"

#include <limits>

namespace meter::recording {

namespace {

float channelValue(const registers::ScaledValue& v)
{
    // NaN marks an unknown value, so the three channels of a reading stay together at one instant.
    return v.known() ? static_cast<float>(v.value) : std::numeric_limits<float>::quiet_NaN();
}

} // namespace

bool ReadingHistory::add(const Reading& reading)
{
    auto it = m_series.find(reading.address);
    if (it == m_series.end()) {
        // Checked only for a new address: with eight series held a ninth address is refused, while
        // readings of the eight still go in.
        if (m_series.size() >= kMaxAddresses)
            return false;
        it = m_series.emplace(reading.address, HistorySeries(m_bucketsPerLevel)).first;
    }
    // The order must match Channel: voltage 0, current 1, power 2.
    it->second.add(reading.unixMs,
                   {channelValue(reading.voltage), channelValue(reading.current), channelValue(reading.power)});
    return true;
}

std::vector<int> ReadingHistory::addresses() const
{
    std::vector<int> out;
    for (const auto& [address, series] : m_series)
        out.push_back(address);
    return out;
}

// Map nodes do not move, so the pointer stays good while other addresses are added, until clear().
const HistorySeries* ReadingHistory::series(int address) const
{
    const auto it = m_series.find(address);
    return it == m_series.end() ? nullptr : &it->second;
}

std::vector<HistoryBucket> ReadingHistory::range(int address, std::int64_t fromMs, std::int64_t toMs,
                                                 std::size_t maxPoints) const
{
    const HistorySeries* s = series(address);
    return s == nullptr ? std::vector<HistoryBucket>() : s->range(fromMs, toMs, maxPoints);
}

std::vector<HistoryBucket> ReadingHistory::columns(int address, std::int64_t fromMs, std::int64_t toMs,
                                                   std::size_t count) const
{
    const HistorySeries* s = series(address);
    return s == nullptr ? std::vector<HistoryBucket>() : s->columns(fromMs, toMs, count);
}

std::uint64_t ReadingHistory::points() const
{
    std::uint64_t n = 0;
    for (const auto& [address, series] : m_series)
        n += series.points();
    return n;
}

std::size_t ReadingHistory::memoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const auto& [address, series] : m_series)
        bytes += sizeof(series) + series.memoryBytes() + 4 * sizeof(void*); // map node
    return bytes;
}

} // namespace meter::recording
