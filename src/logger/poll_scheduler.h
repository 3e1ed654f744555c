#pragma once

#include <chrono>
#include <optional>
#include <vector>

/// Which meter to read when, without I/O: the meters in turn, one read at a
/// time; a read ends with its reply or after the reply time-out, and the next
/// one follows at once. A round starts every interval (at once if the last
/// round took longer). Time is passed in, so tests drive it with made-up instants.
///
/// It also keeps, for each meter, whether it answers, so that a meter that
/// falls silent is reported once and again when it answers.
class PollScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kReplyTimeout{1000};

    struct Change {
        enum class Kind { FellSilent, AnswersAgain };
        Kind kind;
        int address;
        bool operator==(const Change&) const = default;
    };

    /// `once`: one round, then finished().
    PollScheduler(std::vector<int> addresses, Clock::duration interval, bool once, TimePoint start);

    /// The meter to send a read to now, if one is due and none is awaited; it
    /// is then awaited until its reply or its time-out.
    std::optional<int> takeRequest(TimePoint now);
    /// An accepted reply from `address`. True when it is the awaited read,
    /// which ends; a reply from anyone else changes nothing.
    bool replyReceived(int address, TimePoint now);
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
    /// `once` and the round is over.
    bool finished() const { return m_finished; }
    /// Meters whose last read went unanswered, in polling order.
    std::vector<int> silentMeters() const;

private:
    struct Meter {
        int address;
        bool silent = false;
        bool everRead = false;
    };
    void endRead(bool answered, TimePoint now);

    std::vector<Meter> m_meters;
    Clock::duration m_interval;
    bool m_once;
    std::size_t m_next = 0;         ///< the meter the next read goes to
    TimePoint m_roundStart;         ///< when the current round started, or the next one may
    TimePoint m_readDeadline{};
    TimePoint m_nextReadAt;
    std::optional<int> m_awaited;
    std::vector<Change> m_changes;
    bool m_finished = false;
};
