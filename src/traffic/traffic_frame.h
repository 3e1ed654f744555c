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
    ReadRequest,
    WriteRequest,
    WriteMultipleRequest, ///< function 16
    ModeCommand,   ///< the ASCII mode-switch text
    OtherRequest,  ///< bytes the console sent that are none of the above
    // Received.
    ReplyOk,
    Exception,
    CrcError,
    WrongFunction, ///< wrong function or byte count
    WrongAddress,
    ShortReply,
    NoReply,       ///< no bytes: nothing came within the reply time-out
    Unsolicited,   ///< bytes with no request outstanding
    StrayBytes,    ///< bytes in front of a good reply, in the same burst
    TextLine,      ///< printable ASCII, as a meter in text mode sends
};

/// The numbers a frame carries. Each is set by the verdicts named beside it
/// and 0 for the others.
struct FrameFields {
    /// ReadRequest, WriteMultipleRequest and the answer to a function-16
    /// write: the first register; WriteRequest and its echo: the register.
    int firstRegister = 0;
    /// ReadRequest, WriteMultipleRequest and the answer to a function-16 write.
    int registerCount = 0;
    /// WriteRequest and its echo: the value written.
    int value = 0;
    /// OtherRequest: its function code; WrongFunction: the code received.
    int function = 0;
    /// Exception: the exception code.
    int exceptionCode = 0;
    /// WrongAddress: the slave address that answered.
    int answeredBy = 0;
    /// ReplyOk to a read: the data byte count; to a function the monitor does
    /// not take apart: the frame's length. ShortReply: the bytes received.
    /// StrayBytes: the stray bytes.
    int byteCount = 0;
    /// ShortReply: the length of a whole reply.
    int expectedBytes = 0;
    /// NoReply: how long the request was waited for, in milliseconds.
    int waitedMs = 0;

    bool operator==(const FrameFields&) const = default;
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
    FrameFields fields{};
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
/// A reply that is the echo of a single-register write, or the answer to a
/// function-16 write: the frame's fields are the write's, not a byte count.
bool isWriteEcho(const TrafficFrame& frame);
bool isWriteMultipleAnswer(const TrafficFrame& frame);

} // namespace meter::traffic
