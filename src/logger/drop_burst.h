#pragma once

#include <chrono>
#include <cstdint>

namespace meter::logger {

/// Messages an output dropped while its server was there but fell behind,
/// counted in bursts so that each burst is said once: a broker that keeps
/// falling behind would otherwise be reported once a reading. A burst is over
/// after kQuiet without a drop; one that goes on is said every kEvery. The
/// time is an argument, so the rule is tested with made-up instants.
class DropBurst {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuiet{2};
    static constexpr std::chrono::seconds kEvery{10};

    void add(Clock::time_point now);
    /// The burst's count once it is due at `now` (and a new burst begins),
    /// else 0.
    std::uint64_t due(Clock::time_point now);
    /// The count not said yet, due or not (the connection ended); 0 when none.
    std::uint64_t take();

private:
    std::uint64_t m_count = 0;
    Clock::time_point m_began{};
    Clock::time_point m_last{};
};

} // namespace meter::logger
