/*
 * Keeps the newest frames in a bounded deque, dropping the oldest before a push at capacity.
 */
#include "traffic/traffic_log.h"

namespace meter::traffic {

void TrafficLog::push(TrafficFrame frame)
{
    if (m_frames.size() == m_capacity) {
        m_frames.pop_front();
        ++m_dropped;
    }
    m_frames.push_back(std::move(frame));
}

void TrafficLog::clear()
{
    m_frames.clear();
    m_dropped = 0;
}

} // namespace meter::traffic
