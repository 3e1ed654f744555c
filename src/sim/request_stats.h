#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace meter::sim {

/// What became of one request frame the meters heard.
enum class RequestFate {
    Answered,    ///< at least one meter sent a reply
    Unanswered,  ///< bad CRC, nobody at the address, broadcast, or a fault kept the reply back
    Busy,        ///< it came while a reply was on the line (half duplex): dropped
    TooSoon,     ///< it came sooner after the last reply than the minimum gap: ignored
};

/// One request frame, stamped when its first byte was read.
struct RequestStamp {
    std::chrono::steady_clock::time_point start;
    int address = 0;
    int function = 0;
    std::size_t length = 0;
    RequestFate fate = RequestFate::Unanswered;
};

/// "answered", "unanswered", "dropped-busy", "dropped-too-soon".
const char* fateName(RequestFate fate);

/// One line of the request log: monotonic seconds, address, function,
/// length, fate; e.g. "12345.678901 1 3 8 answered".
std::string requestLogLine(const RequestStamp& stamp);

/// The counts a client can be timed by: how many requests came, how far apart
/// their starts were, how many were dropped, how many bytes arrived.
class RequestStats {
public:
    void record(const RequestStamp& stamp);
    void addBytes(std::size_t count) { m_bytes += count; }

    std::uint64_t requests() const { return m_requests; }
    std::uint64_t answered() const { return m_answered; }
    std::uint64_t droppedBusy() const { return m_busy; }
    std::uint64_t droppedTooSoon() const { return m_tooSoon; }
    std::uint64_t bytesReceived() const { return m_bytes; }
    /// Mean and 99th percentile of the intervals between request starts, in
    /// milliseconds; 0 with fewer than two requests.
    double meanIntervalMs() const;
    double p99IntervalMs() const;

    /// The summary meter-sim prints at exit; `lineFloorMs` is the shortest a
    /// full read can take on the line.
    std::string summary(double turnaroundMs, bool pacing, double lineFloorMs) const;

private:
    // Kept for the percentile; past this many the mean still counts them all.
    static constexpr std::size_t kMaxKept = 1 << 22;

    std::uint64_t m_requests = 0;
    std::uint64_t m_answered = 0;
    std::uint64_t m_busy = 0;
    std::uint64_t m_tooSoon = 0;
    std::uint64_t m_bytes = 0;
    double m_intervalSumMs = 0;
    std::uint64_t m_intervalCount = 0;
    std::vector<double> m_intervalsMs;
    std::chrono::steady_clock::time_point m_lastStart{};
};

} // namespace meter::sim
