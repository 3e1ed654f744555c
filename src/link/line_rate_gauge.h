#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace meter::link {

/// Tells a line that carries far more than a serial line can from a busy one.
///
/// A meter at 9600 baud sends at most 960 bytes a second; a line that brings
/// more than ten times what its baud rate (at least 9600) can carry within one
/// second is no meter: a misconfigured adapter, a loop-back, another program's
/// traffic. The gauge counts in whole-second windows from the first byte and
/// takes the time as an argument, so tests drive it with made-up instants.
class LineRateGauge {
public:
    using Clock = std::chrono::steady_clock;

    struct Reading {
        bool flooded = false;           ///< some second carried more than the limit
        std::uint64_t peakPerSecond = 0; ///< the most bytes any second carried
        std::uint64_t droppedBytes = 0;  ///< bytes the reader had no room for
        friend bool operator==(const Reading&, const Reading&) = default;
    };

    explicit LineRateGauge(int baudRate);

    /// Bytes per second beyond which the line counts as flooded.
    std::uint64_t limitPerSecond() const { return m_limit; }

    void received(std::size_t bytes, Clock::time_point at);
    void dropped(std::size_t bytes) { m_reading.droppedBytes += bytes; }
    const Reading& reading() const { return m_reading; }

private:
    std::uint64_t m_limit;
    Clock::time_point m_windowStart{};
    bool m_started = false;
    std::uint64_t m_inWindow = 0;
    Reading m_reading;
};

} // namespace meter::link
