/*
 * Counts drops and releases the count after a pause or at intervals.
 */
#include "logger/drop_burst.h"

namespace meter::logger {

void DropBurst::add(Clock::time_point now)
{
    if (m_count++ == 0)
        m_began = now;
    m_last = now;
}

std::uint64_t DropBurst::due(Clock::time_point now)
{
    // Drops at 0 and 1 s fall due at 3 s; drops every second, at 10 s.
    if (m_count == 0 || (now - m_last < kQuiet && now - m_began < kEvery))
        return 0;
    return take();
}

std::uint64_t DropBurst::take()
{
    const std::uint64_t count = m_count;
    m_count = 0;
    return count;
}

} // namespace meter::logger
