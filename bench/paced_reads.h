#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_frames.h"
#include "protocol/request_frame.h"
#include "protocol/line_chunk.h"

/// Made-up line time for the traffic monitor: what the link reports for a read
/// of a meter paced at 9600 baud (the 8-byte write, the first reply byte on
/// its own, the rest in the bursts a resting reader picks up, and the silence
/// after it), each read starting 100 ms after the one before.
class PacedReads {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPeriod{100};

    PacedReads() = default;
    /// The first read at `at`, stamped `unixMs`.
    PacedReads(Clock::time_point at, std::int64_t unixMs) : m_at(at), m_unixMs(unixMs) {}

    /// Feeds one read into `feed` and lets its silence pass.
    template <typename Feed, typename Advance>
    void next(Feed&& feed, Advance&& advance)
    {
        constexpr auto kByte = std::chrono::nanoseconds(1'041'667);
        const meter::protocol::RequestFrame request = meter::protocol::buildReadRequest(1);
        const auto& reply = m_replies[m_next++ % m_replies.size()];
        meter::protocol::LineChunk tx{meter::protocol::LineChunk::Direction::Tx, m_at, m_unixMs, {request.begin(), request.end()}};
        feed(tx);
        auto at = m_at + 8 * kByte + std::chrono::milliseconds(3) + kByte;
        std::size_t sent = 0;
        while (sent < reply.size()) {
            // First byte alone; then 16 ms bursts; the last three one by one.
            const std::size_t left = reply.size() - sent;
            const std::size_t n = sent == 0 || left <= 3 ? 1 : std::min<std::size_t>(15, left - 3);
            if (sent > 0)
                at += kByte * static_cast<std::int64_t>(n);
            meter::protocol::LineChunk rx{meter::protocol::LineChunk::Direction::Rx, at, m_unixMs + 12, {reply.begin() + static_cast<std::ptrdiff_t>(sent),
                                                                     reply.begin() + static_cast<std::ptrdiff_t>(sent + n)}};
            feed(rx);
            sent += n;
        }
        advance(at + std::chrono::milliseconds(5));
        m_at += kPeriod;
        m_unixMs += kPeriod.count();
    }

private:
    std::vector<std::vector<std::uint8_t>> m_replies = liveReplies(1, 16);
    std::size_t m_next = 0;
    Clock::time_point m_at = Clock::time_point() + std::chrono::hours(1);
    std::int64_t m_unixMs = 1'800'000'000'000;
};
