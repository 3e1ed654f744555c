/*
 * Hands out nanosecond stamps, remembering the last one of each series under a lock.
 */
#include "logger/influx_stamps.h"

namespace meter::logger {

std::int64_t InfluxStamps::stampNs(std::string_view port, int address, std::int64_t unixMs)
{
    constexpr std::int64_t kNsPerMs = 1'000'000;
    const std::int64_t wanted = unixMs * kNsPerMs;
    std::lock_guard lock(m_mutex);
    std::int64_t& last = m_lastNs[{std::string(port), address}];
    // Millisecond 5 asked for twice gives 5,000,000, then 5,000,001.
    const bool sameMillisecond = last >= wanted && last < wanted + kNsPerMs - 1;
    last = sameMillisecond ? last + 1 : wanted;
    return last;
}

} // namespace meter::logger
