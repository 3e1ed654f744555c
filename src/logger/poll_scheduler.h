#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "operation/bus_timing.h"
#include "operation/line_pacing.h"
#include "operation/meter_presence.h"
#include "protocol/line_timing.h"

namespace meter::logger {

/// Which meter to read when, without I/O: the meters in turn, one read at a
/// time; a read ends with its reply or after the reply time-out, and the next
/// one follows at once. A round starts every interval (at once if the last
/// round took longer). Time is passed in, so tests drive it with made-up instants.
///
/// It also keeps, for each meter, whether it answers and what was wrong with
/// a reply that was not accepted, so that each change (silent, a bad reply,
/// answering again) is reported once.
///
/// A meter that missed its replies several times in a row is offline
/// (MeterPresence) and read only every 30 s; its turns pass at once, so that
/// the others keep their period.
///
/// A rejected reply ends its read at once, but the next read waits until the
/// line has been quiet for a moment: what is left of a reply behind garbage
/// would otherwise stand in front of the next one and spoil it too.
class PollScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kReplyTimeout = protocol::kReplyTimeout;
    /// Longer than a whole reply takes at 9600 baud (75 bytes, 78 ms).
    static constexpr std::chrono::milliseconds kQuietGap{100};

    /// Why a reply that came was not accepted.
    /// Exception: the meter answered, but with a Modbus exception instead of values.
    enum class ReplyFault { BadCrc, OtherAddress, Malformed, Exception };

    struct Change {
        enum class Kind { FellSilent, AnswersAgain, BadCrc, OtherAddress, Malformed, Exception };
        Kind kind;
        int address;
        int replyFrom = 0; ///< OtherAddress: the address the reply carried
        int exceptionCode = 0; ///< Exception: its code
        bool operator==(const Change&) const = default;
    };

    /// `once`: one round, then finished().
    PollScheduler(std::vector<int> addresses, Clock::duration interval, bool once, TimePoint start);

    /// The reply time-out, the pause before each request and the delay
    /// after opening; by default a second, none and 100 ms.
    void setTiming(const operation::BusTiming& timing) { m_pacing.setTiming(timing); }
    const operation::BusTiming& timing() const { return m_pacing.timing(); }
    /// The port was (re)opened: the first read waits the open delay.
    void lineOpened(TimePoint now) { m_pacing.opened(now); }

    /// The meter to send a read to now, if one is due and none is awaited; it
    /// is then awaited until its reply or its time-out.
    std::optional<int> takeRequest(TimePoint now);
    /// An accepted reply from `address`. True when it is the awaited read,
    /// which ends; a reply from anyone else changes nothing.
    bool replyReceived(int address, TimePoint now);
    /// A reply came during the awaited read but was rejected; `replyFrom` is
    /// its first byte, or for an Exception the exception code. True when a read was awaited, which ends at once.
    bool replyRejected(ReplyFault fault, int replyFrom, TimePoint now);
    /// A byte came in. After a rejected reply the next read waits kQuietGap
    /// past the last byte, but no longer than kReplyTimeout after the rejection.
    void lineActive(TimePoint now);
    /// Ends an awaited read whose time-out has passed, as unanswered.
    void advance(TimePoint now);
    /// The line went away: the awaited read ends without counting as
    /// unanswered, and goes to the same meter again when asked.
    void abandonRequest(TimePoint now);
    /// When takeRequest or advance next have something to do; nothing once finished.
    std::optional<TimePoint> nextDeadline() const;

    /// What changed in who answers since the last call, oldest first.
    std::vector<Change> takeChanges();

    /// The meter awaited now, if any.
    std::optional<int> awaited() const { return m_awaited; }
    const operation::MeterPresence& presence() const { return m_presence; }
    /// `once` and the round is over.
    bool finished() const { return m_finished; }
    /// Meters whose last read gave no good reading (with `once`, or none
    /// yet), in polling order.
    std::vector<int> unreadMeters() const;

private:
    struct Meter {
        int address;
        /// What went wrong in the last read (FellSilent or a reply fault); none: it answered.
        std::optional<Change> trouble;
        bool everRead = false;
    };
    void endRead(std::optional<Change> trouble, TimePoint now);
    TimePoint nextReadAt() const;

    std::vector<Meter> m_meters;
    Clock::duration m_interval;
    bool m_once;
    std::size_t m_next = 0;         ///< the meter the next read goes to
    TimePoint m_roundStart;         ///< when the current round started, or the next one may
    TimePoint m_readDeadline{};
    TimePoint m_nextReadAt;
    std::optional<int> m_awaited;
    bool m_waitForQuiet = false;    ///< a rejected reply: the next read waits for a quiet line
    TimePoint m_quietAt{};
    TimePoint m_quietLimit{};
    std::vector<Change> m_changes;
    operation::MeterPresence m_presence;
    operation::LinePacing m_pacing;
    bool m_finished = false;
};

} // namespace meter::logger
