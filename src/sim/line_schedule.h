#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace meter::sim {

/// When each byte of one transmission is handed to the client. Paced, byte i
/// of a transmission that starts at s has crossed the wire at s + (i + 1) byte
/// times; unpaced, every byte is there at s. In chunks (a USB adapter that
/// hands over what it gathered when its latency timer fires), the bytes come in
/// pieces of `chunkBytes`, piece k not before s + k spacings and, paced, not
/// before its last byte has crossed the wire.
struct LineSchedule {
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    Duration byteTime{};
    bool pacing = true;
    std::size_t chunkBytes = 0; ///< 0: no chunks
    Duration chunkSpacing{};

    TimePoint due(TimePoint start, std::size_t index, std::size_t size) const
    {
        if (chunkBytes == 0)
            return paced(start, index);
        const std::size_t chunk = index / chunkBytes;
        const std::size_t last = std::min((chunk + 1) * chunkBytes, size) - 1;
        return std::max(start + static_cast<Duration::rep>(chunk) * chunkSpacing, paced(start, last));
    }

    /// When the last of `size` bytes is handed over; `start` for none.
    TimePoint end(TimePoint start, std::size_t size) const { return size == 0 ? start : due(start, size - 1, size); }

private:
    TimePoint paced(TimePoint start, std::size_t index) const
    {
        return pacing ? start + static_cast<Duration::rep>(index + 1) * byteTime : start;
    }
};

} // namespace meter::sim
