#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/meter_bus.h"

namespace meter::sim {

/// The sending side of the line: gives each queued byte the instant it is
/// handed to the client, by the line's schedule (line_schedule.h).
/// Transmissions follow each other without overlap; each byte's instant is
/// computed from its transmission's start, so that the pacing does not drift.
class PacedLine {
public:
    using TimePoint = MeterBus::TimePoint;
    using Duration = MeterBus::Duration;

    explicit PacedLine(LineSchedule schedule) : m_schedule(schedule) {}
    PacedLine(Duration byteTime, bool pacing) : m_schedule{byteTime, pacing, 0, {}} {}

    void enqueue(const Transmission& transmission);

    /// The bytes due at `now`, oldest first, without removing them.
    std::vector<std::uint8_t> due(TimePoint now) const;
    struct Written {
        std::uint64_t repliesCompleted = 0;
        bool hangUp = false;
    };
    /// Removes the first `count` bytes once they were written, and a hang-up
    /// without bytes once it is due at `now`.
    Written consume(std::size_t count, TimePoint now);

    /// When the first waiting byte is due, if any is waiting.
    std::optional<TimePoint> nextDeadline() const;
    std::size_t pending() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    /// Forgets everything queued (the line is gone).
    void clear() { m_slots.clear(); }

private:
    struct Slot {
        TimePoint due;
        std::uint8_t byte = 0;
        bool hasByte = true;     // false: a marker for a hang-up without bytes
        bool endsReply = false;
        bool hangUp = false;
    };

    LineSchedule m_schedule;
    TimePoint m_lineFree{};
    std::deque<Slot> m_slots;
};

} // namespace meter::sim
