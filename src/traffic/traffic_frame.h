#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/line_chunk.h"

namespace meter::traffic {

/// What a frame on the line is, as far as the monitor can tell.
enum class Verdict : std::uint8_t {
    // Sent by the console, or overheard from another master.
    ReadRequest,   ///< first = first register, second = count
    WriteRequest,  ///< first = register, second = value
    WriteMultipleRequest, ///< function 16: first = first register, second = count
    ModeCommand,   ///< the ASCII mode-switch text
    OtherRequest,  ///< bytes the console sent that are none of the above
    // Received.
    ReplyOk,       ///< first = data byte count of a read; a write's echo: register and value;
                   ///< a function-16 write's answer: first register and count
    Exception,     ///< first = exception code
    CrcError,
    WrongFunction, ///< wrong function or byte count; first = the function code received
    WrongAddress,  ///< first = the slave address received
    ShortReply,    ///< first = bytes received, second = bytes expected
    NoReply,       ///< no bytes: nothing came within the reply time-out
    Unsolicited,   ///< bytes with no request outstanding
    StrayBytes,    ///< bytes in front of a good reply, in the same burst
    TextLine,      ///< printable ASCII, as a meter in text mode sends
};

/// One frame: a write of the console, or received bytes up to a silence gap.
/// A "no reply" is a frame without bytes at the moment the time-out ran out.
struct TrafficFrame {
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    /// 0, 1, 2, ... in the order the frames were logged.
    std::uint64_t number = 0;
    protocol::LineChunk::Direction direction = protocol::LineChunk::Direction::Rx;
    /// Tx: when the write returned. Rx: when the first byte began, estimated
    /// from the reads (see TrafficMonitor). NoReply: when the time-out ran out.
    TimePoint start{};
    /// Tx: when the last byte was out at the baud rate. Rx: when the read
    /// holding the last byte returned.
    TimePoint end{};
    /// `start` on the wall clock, UTC milliseconds since 1970.
    std::int64_t unixMs = 0;
    std::vector<std::uint8_t> bytes;
    Verdict verdict = Verdict::Unsolicited;
    /// The slave the exchange is with: a request's address, and the same for
    /// whatever answers it; a stray frame's first byte; -1 when there is none.
    int address = -1;
    int first = 0;
    int second = 0;
    /// Replies to a request: from the end of the request's last byte on the
    /// wire to the start of the reply's first.
    std::optional<Duration> responseTime;
    /// Received frames: from the start of the first byte to the end of the last.
    std::optional<Duration> duration;
};

/// True for the frames that answer a request (reply, exception, errors, none).
bool isAnswer(Verdict verdict);
/// True for the console's own transmissions.
bool isTransmission(Verdict verdict);

} // namespace meter::traffic
