#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace meter::sim {

/// A request as the framer ended it.
struct EndedFrame {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point firstByte; ///< when its first byte crossed the line
    std::chrono::steady_clock::time_point firstRead; ///< when that byte was read
    std::chrono::steady_clock::time_point end;       ///< when the frame ended
};

/// Ends requests the way an RTU slave does: after the silence gap, or as soon
/// as the longest request (address, function, four data bytes, CRC) is in.
/// One per stream of bytes: the meters' line, each RTU-over-TCP connection.
class RequestFramer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    static constexpr std::size_t kMaxRequest = 8;

    explicit RequestFramer(Duration gap) : m_gap(gap) {}

    /// A byte that crossed the line at `lineTime` and was read at `readTime`;
    /// appends to `ended` the frames it ended (the one before it, by the gap,
    /// and its own, at full length).
    void push(std::uint8_t byte, TimePoint lineTime, TimePoint readTime, std::vector<EndedFrame>& ended)
    {
        if (!m_frame.bytes.empty() && lineTime - m_lastByte >= m_gap)
            finish(m_lastByte + m_gap, ended);
        if (m_frame.bytes.empty()) {
            m_frame.firstByte = lineTime;
            m_frame.firstRead = readTime;
        }
        m_frame.bytes.push_back(byte);
        m_lastByte = lineTime;
        if (m_frame.bytes.size() == kMaxRequest)
            finish(lineTime, ended);
    }

    /// Ends a frame whose silence gap is over at `now`.
    void advance(TimePoint now, std::vector<EndedFrame>& ended)
    {
        if (!m_frame.bytes.empty() && now >= m_lastByte + m_gap)
            finish(m_lastByte + m_gap, ended);
    }

    /// When the frame being gathered ends by the gap, if one is.
    std::optional<TimePoint> deadline() const
    {
        if (m_frame.bytes.empty())
            return std::nullopt;
        return m_lastByte + m_gap;
    }
    bool idle() const { return m_frame.bytes.empty(); }

private:
    void finish(TimePoint end, std::vector<EndedFrame>& ended)
    {
        m_frame.end = end;
        ended.push_back(std::move(m_frame));
        m_frame = EndedFrame{};
    }

    Duration m_gap;
    EndedFrame m_frame;
    TimePoint m_lastByte{};
};

} // namespace meter::sim
