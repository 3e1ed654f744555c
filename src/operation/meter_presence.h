#pragma once

#include <chrono>
#include <map>

namespace meter::operation {

/// Whether each meter on a bus is online, by one rule that every place which
/// says "offline" (the panels, MQTT availability, the metrics' meter_up) asks:
/// a meter is offline after missLimit missed replies in a row and online again
/// at its next accepted reply. A meter that has never been asked is online, so
/// nothing is called offline before it has had its chances.
///
/// An offline meter is read only every kOfflineRetry, so that one dead meter
/// costs the others a timeout every half minute instead of one every round.
/// Time is passed in, so tests drive it with made-up instants.
class MeterPresence {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr int kDefaultMissLimit = 3;
    static constexpr std::chrono::seconds kOfflineRetry{30};

    enum class Change { None, WentOffline, CameOnline };

    explicit MeterPresence(int missLimit = kDefaultMissLimit);

    /// An accepted reply from `address`.
    Change replyReceived(int address);
    /// A read of `address` ended without an accepted reply (no reply in time,
    /// or a reply that was rejected).
    Change replyMissed(int address);
    /// A read request went to `address` at `now`.
    void readSent(int address, TimePoint now);

    bool isOffline(int address) const;
    int missesInARow(int address) const;
    /// Whether `address` may be read at `now`: always while online, once per
    /// kOfflineRetry while offline.
    bool readDue(int address, TimePoint now) const;
    /// Forgets every meter (a new connection).
    void reset();

    int missLimit() const { return m_missLimit; }

private:
    struct State {
        int misses = 0;
        bool offline = false;
        bool everSent = false;
        TimePoint lastSent{};
    };
    int m_missLimit;
    std::map<int, State> m_states;
};

} // namespace meter::operation
