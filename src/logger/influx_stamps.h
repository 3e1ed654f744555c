#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace meter::logger {

/// The nanosecond stamps of InfluxDB points. A reading's wall clock has
/// milliseconds, and InfluxDB keeps one point per series and instant: two
/// readings of one meter within a millisecond (a fast gateway) would
/// overwrite each other. A stamp that would not be later than the series'
/// last one within the same millisecond is moved 1 ns past it; a clock set
/// back by more is taken as it is, so that points do not pile up behind an
/// instant that passed. Any thread.
class InfluxStamps {
public:
    /// `unixMs` of the meter at `address` on `port` in nanoseconds, distinct
    /// from that series' earlier stamps of the same millisecond.
    std::int64_t stampNs(std::string_view port, int address, std::int64_t unixMs);

private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, int>, std::int64_t> m_lastNs; // guarded by m_mutex
};

} // namespace meter::logger
