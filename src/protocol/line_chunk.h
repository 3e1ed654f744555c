#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace meter::protocol {

/// Bytes that the serial reader wrote to or read from the line in one go, with
/// the moment it did so, taken on the reader's own thread: the traffic monitor
/// and the trace need the line's timing, not the moment the UI saw the bytes.
struct LineChunk {
    enum class Direction : std::uint8_t { Tx, Rx };

    Direction direction = Direction::Rx;
    /// Tx: when the last byte had been handed to the device; Rx: when the read returned.
    std::chrono::steady_clock::time_point at{};
    /// The same instant on the wall clock, UTC milliseconds since 1970, for display.
    std::int64_t unixMs = 0;
    std::vector<std::uint8_t> bytes;
};

} // namespace meter::protocol
