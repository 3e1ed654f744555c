#pragma once

#include <chrono>

#include "protocol/line_timing.h"

namespace meter::operation {

/// A port's timing, as slow meters and gateways need it: how long a reply may
/// take, the pause between the end of a reply (or of a time-out) and the next
/// request, and the wait after opening before the first request.
struct BusTiming {
    /// The reply time-out unless one is set.
    static constexpr std::chrono::milliseconds kDefaultReplyTimeout = protocol::kReplyTimeout;
    /// Longer than a whole reply takes at 9600 baud (75 bytes, 78 ms): the
    /// rest of a reply to whoever had the port before is over by then.
    static constexpr std::chrono::milliseconds kDefaultOpenDelay{100};
    /// A reply at 9600 baud takes 78 ms; a time-out shorter than that cuts every one.
    static constexpr std::chrono::milliseconds kShortestReplyTimeout{100};
    /// The longest any of the three may be: a minute is already more than a
    /// slow gateway needs.
    static constexpr std::chrono::milliseconds kLongestWait{60'000};

    std::chrono::milliseconds replyTimeout = kDefaultReplyTimeout;
    std::chrono::milliseconds requestGap{0};
    std::chrono::milliseconds openDelay = kDefaultOpenDelay;
    bool operator==(const BusTiming&) const = default;
};

} // namespace meter::operation
