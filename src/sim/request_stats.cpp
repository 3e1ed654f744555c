/*
 * Turns stamped requests into counts, intervals and text. Each recorded stamp is timed against the
 * one before it, so stamps have to be recorded in order of their start. The mean comes from a
 * running sum, while the percentile needs the single intervals and sorts a copy of them when
 * asked. Nothing here locks, so an object shared between threads needs a lock held by its owner.
 */
#include "sim/request_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace meter::sim {

const char* fateName(RequestFate fate)
{
    switch (fate) {
    case RequestFate::Answered: return "answered";
    case RequestFate::Unanswered: return "unanswered";
    case RequestFate::Busy: return "dropped-busy";
    case RequestFate::TooSoon: return "dropped-too-soon";
    }
    // Reached only by a value outside the enum; every named fate has returned above.
    return "unanswered";
}

std::string requestLogLine(const RequestStamp& stamp)
{
    // steady_clock is CLOCK_MONOTONIC here, so the stamps line up with a
    // client's own monotonic clock.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.start.time_since_epoch()).count();
    char line[96];
    // Whole seconds, then the remainder cut to microseconds: 12,345,678,901,234 ns prints as
    // 12345.678901. The zero padding keeps 5 µs as .000005.
    std::snprintf(line, sizeof line, "%lld.%06lld %d %d %zu %s\n", static_cast<long long>(ns / 1'000'000'000),
                  static_cast<long long>((ns % 1'000'000'000) / 1000), stamp.address, stamp.function, stamp.length,
                  fateName(stamp.fate));
    return line;
}

void RequestStats::record(const RequestStamp& stamp)
{
    // The first request has no predecessor, so n requests give n - 1 intervals.
    if (m_requests > 0) {
        const double ms = std::chrono::duration<double, std::milli>(stamp.start - m_lastStart).count();
        m_intervalSumMs += ms;
        ++m_intervalCount;
        if (m_intervalsMs.size() < kMaxKept)
            m_intervalsMs.push_back(ms);
    }
    m_lastStart = stamp.start;
    ++m_requests;
    switch (stamp.fate) {
    case RequestFate::Answered: ++m_answered; break;
    case RequestFate::Busy: ++m_busy; break;
    case RequestFate::TooSoon: ++m_tooSoon; break;
    // Has no counter of its own: it is what remains of m_requests after the other three.
    case RequestFate::Unanswered: break;
    }
}

double RequestStats::meanIntervalMs() const
{
    return m_intervalCount == 0 ? 0.0 : m_intervalSumMs / static_cast<double>(m_intervalCount);
}

double RequestStats::p99IntervalMs() const
{
    if (m_intervalsMs.empty())
        return 0.0;
    // Copied because nth_element reorders its range and this method is const.
    std::vector<double> sorted = m_intervalsMs;
    // Nearest rank: the smallest interval that at least 99 % of them do not exceed.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
    // The rank counts from 1, the index from 0: 150 intervals give 148.5, rank 149, index 148.
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rank, 1) - 1);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}

std::string RequestStats::summary(double turnaroundMs, bool pacing, double lineFloorMs) const
{
    char text[640];
    std::snprintf(text, sizeof text,
                  "requests %llu, answered %llu, dropped while replying %llu, ignored as too soon %llu\n"
                  "interval between request starts: mean %.3f ms, p99 %.3f ms\n"
                  "turnaround %.3f ms (%s), bytes received %llu\n"
                  "a full read (8 + 75 bytes) takes at least %.3f ms on this line\n",
                  static_cast<unsigned long long>(m_requests), static_cast<unsigned long long>(m_answered),
                  static_cast<unsigned long long>(m_busy), static_cast<unsigned long long>(m_tooSoon),
                  meanIntervalMs(), p99IntervalMs(), pacing ? turnaroundMs : 0.0, pacing ? "paced" : "pacing off",
                  static_cast<unsigned long long>(m_bytes), lineFloorMs);
    return text;
}

} // namespace meter::sim
