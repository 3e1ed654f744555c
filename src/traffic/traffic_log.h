#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "traffic/traffic_frame.h"

namespace meter::traffic {

/// The newest frames, at most `capacity`; the oldest go first and are counted.
class TrafficLog {
public:
    static constexpr std::size_t kDefaultCapacity = 20'000;

    explicit TrafficLog(std::size_t capacity = kDefaultCapacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    void push(TrafficFrame frame);
    /// Forgets every frame held and the dropped count.
    void clear();

    std::size_t size() const { return m_frames.size(); }
    bool empty() const { return m_frames.empty(); }
    std::size_t capacity() const { return m_capacity; }
    /// 0 is the oldest frame held.
    const TrafficFrame& at(std::size_t index) const { return m_frames[index]; }
    const TrafficFrame& newest() const { return m_frames.back(); }
    /// Frames pushed out to keep the bound, since the last clear.
    std::uint64_t dropped() const { return m_dropped; }

private:
    std::size_t m_capacity;
    std::deque<TrafficFrame> m_frames;
    std::uint64_t m_dropped = 0;
};

} // namespace meter::traffic
