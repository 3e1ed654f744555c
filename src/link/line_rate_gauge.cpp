/*
 * Adds up bytes in windows of one second and keeps the highest sum; the flooded flag, once set,
 * stays.
 */
#include "link/line_rate_gauge.h"

#include <algorithm>

namespace meter::link {

namespace {

constexpr int kSlowestBaudRate = 9600;
constexpr std::uint64_t kFloodFactor = 10;
constexpr std::uint64_t kBitsPerByte = 10; // 8N1

} // namespace

// With ten bits a byte, 115200 baud gives 10 * 115200 / 10 = 115200 bytes; 1200 baud is raised to
// 9600 first.
LineRateGauge::LineRateGauge(int baudRate)
    : m_limit(kFloodFactor * static_cast<std::uint64_t>(std::max(baudRate, kSlowestBaudRate)) / kBitsPerByte)
{
}

void LineRateGauge::received(std::size_t bytes, Clock::time_point at)
{
    if (!m_started || at - m_windowStart >= std::chrono::seconds(1)) {
        m_started = true;
        m_windowStart = at;
        m_inWindow = 0;
    }
    m_inWindow += bytes;
    m_reading.peakPerSecond = std::max(m_reading.peakPerSecond, m_inWindow);
    if (m_inWindow > m_limit)
        m_reading.flooded = true;
}

} // namespace meter::link
