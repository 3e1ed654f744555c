#pragma once

#include <chrono>

#include "operation/bus_timing.h"

namespace meter::operation {

/// When the next request may go out on a line with a given BusTiming: not
/// before the open delay has passed since the port was opened, nor before
/// the pause has passed since the last reply ended (or its time-out ran
/// out). Both programs' pollers ask it, so the console and meter-log pace
/// a slow meter the same way. Time is passed in.
class LinePacing {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    explicit LinePacing(BusTiming timing = {}) : m_timing(timing) {}

    void setTiming(const BusTiming& timing) { m_timing = timing; }
    const BusTiming& timing() const { return m_timing; }

    /// The port was (re)opened: whatever was waited for before is over.
    void opened(TimePoint now) { m_earliest = now + m_timing.openDelay; }
    /// A reply ended, or the time-out of the awaited one ran out.
    void lineFree(TimePoint now);

    TimePoint earliestRequest() const { return m_earliest; }
    bool mayRequest(TimePoint now) const { return now >= m_earliest; }
    /// When a request sent at `sentAt` has waited in vain.
    TimePoint replyDeadline(TimePoint sentAt) const { return sentAt + m_timing.replyTimeout; }

private:
    BusTiming m_timing;
    TimePoint m_earliest{};
};

} // namespace meter::operation
