/*
 * Keeps the newest readings in a ring of compact entries and decodes them again when a range is
 * asked for. add() appends until the capacity is reached and then overwrites the oldest entry;
 * inRange() and oldestMs() start from m_oldest, which stays 0 until then.
 */
#include "recording/reading_log.h"

#include <algorithm>

#include "recording/reading_from_frame.h"

namespace meter::recording {

void ReadingLog::add(const Reading& reading)
{
    if (m_capacity == 0)
        return;
    const Kept kept{reading.unixMs, reading.steadyMs, reading.registers, static_cast<std::uint8_t>(reading.address)};
    // Reserved room goes 64, 128 and so on to 65536, then to 100000 at the default capacity
    // instead of 131072.
    if (m_kept.size() < m_capacity) {
        // Grown by hand: the vector's own doubling would overshoot the capacity.
        if (m_kept.size() == m_kept.capacity())
            m_kept.reserve(std::min(m_capacity, std::max<std::size_t>(64, 2 * m_kept.size())));
        m_kept.push_back(kept);
        return;
    }
    m_kept[m_oldest] = kept;
    m_oldest = (m_oldest + 1) % m_capacity;
    m_dropped = true;
}

std::vector<Reading> ReadingLog::inRange(std::int64_t fromMs, std::int64_t toMs) const
{
    std::vector<Reading> found;
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
        // Walks from the oldest entry round the ring: with capacity 4 and five readings added,
        // m_oldest is 1 and the slots come as 1, 2, 3, 0.
        const Kept& kept = m_kept[(m_oldest + i) % m_kept.size()];
        if (kept.unixMs < fromMs || kept.unixMs > toMs)
            continue;
        // The reply's bytes as far as the decoding reads them: address, then the registers.
        std::array<std::uint8_t, 75> frame{};
        frame[0] = kept.address;
        for (std::size_t d = 0; d < kept.registers.size(); ++d) {
            frame[3 + 2 * d] = static_cast<std::uint8_t>(kept.registers[d] >> 8);
            frame[4 + 2 * d] = static_cast<std::uint8_t>(kept.registers[d] & 0xFF);
        }
        found.push_back(readingFromFrame(frame, kept.unixMs, kept.steadyMs));
    }
    return found;
}

std::optional<std::int64_t> ReadingLog::oldestMs() const
{
    if (m_kept.empty())
        return std::nullopt;
    return m_kept[m_oldest].unixMs;
}

} // namespace meter::recording
