#pragma once

#include <cstdint>
#include <vector>

namespace meter::console {

/// How much a status-bar message matters, least first.
enum class StatusRank {
    Info,        ///< what went as asked: a write confirmed, a recording's summary
    PortState,   ///< the port opened or closed
    LineAlarm,   ///< no reply, bad checksums, a reply from another meter
    WriteFailed, ///< a write refused or unanswered, a recording that could not write
    LinkLost,    ///< the port failed to open or the device went away
};

/// Which status-bar message gets the room: the most important first and,
/// of equal rank, the newest. In that order each message first gets the
/// width of what it must say (a port message without most of its device
/// path), then, while room is left, the width of its whole text. The first
/// shows however narrow the room; a later one left less than kMinimumShown
/// gives its room up rather than show a few letters and "…". The window's
/// width is fixed: shared evenly, a no-reply message beside the port's state
/// cut both to a stub.
class StatusPriority {
public:
    static constexpr int kMinimumShown = 60;

    struct Message {
        StatusRank rank = StatusRank::Info;
        /// Goes up each time a message is said anew: the larger, the newer.
        std::uint64_t order = 0;
        /// The width the whole message needs; 0: nothing to say.
        int width = 0;
        /// The width of what it must say; 0: all of it.
        int essential = 0;
    };

    /// The width each message gets, in the order given (0: not shown), out
    /// of `room`, with `spacing` between two shown messages.
    static std::vector<int> share(const std::vector<Message>& messages, int room, int spacing);
    /// Whether `a` goes before `b`.
    static bool before(const Message& a, const Message& b);
};

} // namespace meter::console
