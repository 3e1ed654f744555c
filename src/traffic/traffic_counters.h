#pragma once

#include <cstdint>
#include <map>

#include "traffic/response_times.h"
#include "traffic/traffic_frame.h"

namespace meter::traffic {

/// What one slave address, or the whole line, has seen since the last reset.
struct SlaveCounters {
    std::uint64_t requests = 0;
    std::uint64_t repliesOk = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t shortReplies = 0;
    std::uint64_t noReplies = 0;
    /// Wrong address, wrong function or byte count.
    std::uint64_t wrongReplies = 0;
    /// Of every answer that came, good or not.
    ResponseTimes responseTimes;
};

/// Counts the logged frames per slave address and in total.
class TrafficCounters {
public:
    void count(const TrafficFrame& frame);
    void reset() { *this = TrafficCounters(); }

    const SlaveCounters& total() const { return m_total; }
    /// Keyed by the address the request went to; only addresses that were asked.
    const std::map<int, SlaveCounters>& perAddress() const { return m_perAddress; }
    /// Frames that answered nothing: no request outstanding, stray bytes, text lines.
    std::uint64_t strayFrames() const { return m_strayFrames; }
    std::uint64_t modeCommands() const { return m_modeCommands; }

private:
    SlaveCounters m_total;
    std::map<int, SlaveCounters> m_perAddress;
    std::uint64_t m_strayFrames = 0;
    std::uint64_t m_modeCommands = 0;
};

} // namespace meter::traffic
