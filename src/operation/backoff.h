#pragma once

#include <algorithm>
#include <chrono>

namespace meter::operation {

/// The wait before the next attempt to reach something that went away: the
/// first is `first`, each one after that twice the one before, up to `limit`.
/// A success starts it again from `first`.
class Backoff {
public:
    using Duration = std::chrono::milliseconds;

    Backoff(Duration first, Duration limit) : m_first(first), m_limit(std::max(first, limit)), m_next(first) {}

    /// The wait before this attempt; the one after waits longer.
    Duration next()
    {
        const Duration now = m_next;
        m_next = std::min(m_next * 2, m_limit);
        return now;
    }
    void reset() { m_next = m_first; }

    /// How both programs reopen a port or a gateway that went away: after one
    /// second, then two, four, ... up to half a minute.
    static Backoff forReopening() { return Backoff(std::chrono::seconds(1), std::chrono::seconds(30)); }

private:
    Duration m_first;
    Duration m_limit;
    Duration m_next;
};

} // namespace meter::operation
