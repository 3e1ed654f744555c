#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "traffic/traffic_monitor.h"

using Bytes = std::vector<std::uint8_t>;

/// A monitor on a made-up line: the test says when each chunk was written
/// or read, in milliseconds from an arbitrary start, and reads back every
/// frame the monitor logged.
class TrafficLine {
public:
    using Ms = std::chrono::duration<double, std::milli>;
    static constexpr std::int64_t kUnixStart = 1'800'000'000'000; // 2027-01-15T08:00:00Z

    explicit TrafficLine(meter::traffic::TrafficOptions options = {}) : m_monitor(options)
    {
        m_monitor.setFrameListener([this](const meter::traffic::TrafficFrame& frame) {
            m_frames.push_back(frame);
            if (m_alsoTell)
                m_alsoTell(frame);
        });
    }
    /// Tells `listener` of each frame too, once it is kept.
    void alsoTell(std::function<void(const meter::traffic::TrafficFrame&)> listener)
    {
        m_alsoTell = std::move(listener);
    }

    void tx(std::span<const std::uint8_t> bytes, double atMs) { feed(meter::protocol::LineChunk::Direction::Tx, bytes, atMs); }
    void rx(std::span<const std::uint8_t> bytes, double atMs) { feed(meter::protocol::LineChunk::Direction::Rx, bytes, atMs); }
    /// One read a byte, `spacingMs` apart, the first at `startMs`.
    void rxPaced(std::span<const std::uint8_t> bytes, double startMs, double spacingMs = 1.0417)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            rx(bytes.subspan(i, 1), startMs + spacingMs * static_cast<double>(i));
    }
    void advance(double atMs) { m_monitor.advance(at(atMs)); }

    meter::traffic::TrafficMonitor::TimePoint at(double ms) const
    {
        return m_start + std::chrono::duration_cast<std::chrono::nanoseconds>(Ms(ms));
    }
    static double ms(std::chrono::nanoseconds d) { return Ms(d).count(); }

    meter::traffic::TrafficMonitor& monitor() { return m_monitor; }
    const std::vector<meter::traffic::TrafficFrame>& frames() const { return m_frames; }
    /// The verdicts of the frames logged so far, in order.
    std::vector<meter::traffic::Verdict> verdicts() const
    {
        std::vector<meter::traffic::Verdict> v;
        for (const meter::traffic::TrafficFrame& f : m_frames)
            v.push_back(f.verdict);
        return v;
    }

private:
    void feed(meter::protocol::LineChunk::Direction direction, std::span<const std::uint8_t> bytes, double atMs)
    {
        meter::protocol::LineChunk chunk;
        chunk.direction = direction;
        chunk.at = at(atMs);
        chunk.unixMs = kUnixStart + static_cast<std::int64_t>(atMs);
        chunk.bytes.assign(bytes.begin(), bytes.end());
        m_monitor.onChunk(chunk);
    }

    meter::traffic::TrafficMonitor m_monitor;
    meter::traffic::TrafficMonitor::TimePoint m_start = meter::traffic::TrafficMonitor::TimePoint() + std::chrono::hours(1);
    std::vector<meter::traffic::TrafficFrame> m_frames;
    std::function<void(const meter::traffic::TrafficFrame&)> m_alsoTell;
};
