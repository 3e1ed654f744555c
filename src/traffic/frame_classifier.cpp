/*
 * Judges a run of bytes by its content alone, without timing. classifyTransmission tries the mode
 * command first, then the known request forms, then any frame with a valid CRC. classifyReceived
 * sends a frame with a valid CRC to judgeAnswer when a request is waiting; without that CRC it
 * tries text, noise before a reply, a short reply and at last a CRC error. No state is kept
 * between calls, so the caller passes the awaited request each time.
 */
#include "traffic/frame_classifier.h"

#include <algorithm>
#include <string>

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace meter::traffic {

namespace {

/// Address, function and CRC: the least a frame with a CRC can hold.
constexpr std::size_t kMinimumFrame = 4;

// High byte first, as Modbus sends its words: 0x01 0x2C gives 300. The caller makes sure that at +
// 1 is in range.
int word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return bytes[at] << 8 | bytes[at + 1];
}

bool isModeCommand(std::span<const std::uint8_t> bytes)
{
    const std::string command = protocol::modeCommand();
    return std::equal(bytes.begin(), bytes.end(), command.begin(), command.end(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

/// A frame with a valid CRC, held against the request it may answer.
Classification judgeAnswer(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request)
{
    // The result carries the address asked, even when another slave answered. The request must
    // hold at least two bytes.
    const int asked = request[0];
    const std::uint8_t function = request[1];
    if (bytes[0] != asked)
        return {Verdict::WrongAddress, asked, {.answeredBy = bytes[0]}};
    if (protocol::isExceptionShape(bytes, function))
        return {Verdict::Exception, asked, {.exceptionCode = bytes[2]}};
    if (bytes[1] == function) {
        // Address, function, byte count and CRC make 5 bytes around the data: a reply of 35
        // registers has 75 bytes and must announce 70.
        if (function == protocol::kReadHoldingRegisters && bytes.size() == protocol::expectedReplyLength(request) &&
            bytes[2] == bytes.size() - 5)
            return {Verdict::ReplyOk, asked, {.byteCount = bytes[2]}};
        if (function == protocol::kWriteSingleRegister && std::ranges::equal(bytes, request))
            return {Verdict::ReplyOk, asked, {.firstRegister = word(bytes, 2), .value = word(bytes, 4)}};
        // The answer repeats only the request's first six bytes (address, function, first
        // register, count); the data is left out, so the CRC differs.
        if (function == protocol::kWriteMultipleRegisters && bytes.size() == protocol::expectedReplyLength(request) &&
            std::equal(bytes.begin(), bytes.begin() + 6, request.begin()))
            return {Verdict::ReplyOk, asked, {.firstRegister = word(bytes, 2), .registerCount = word(bytes, 4)}};
        // For other functions the matching address, function and CRC are enough. The three known
        // ones must not pass here: when their own check failed, they fall through to
        // WrongFunction.
        if (function != protocol::kReadHoldingRegisters && function != protocol::kWriteSingleRegister &&
            function != protocol::kWriteMultipleRegisters)
            return {Verdict::ReplyOk, asked, {.byteCount = static_cast<int>(bytes.size())}};
    }
    return {Verdict::WrongFunction, asked, {.function = bytes[1]}};
}

} // namespace

bool hasValidCrc(std::span<const std::uint8_t> bytes)
{
    // Once this returns true, callers may read the first four bytes without a size check of their
    // own.
    if (bytes.size() < kMinimumFrame)
        return false;
    return protocol::endsInValidCrc(bytes);
}

bool looksLikeText(std::span<const std::uint8_t> bytes)
{
    // all_of is true for an empty range, so emptiness is ruled out first.
    return !bytes.empty() && std::ranges::all_of(bytes, [](std::uint8_t b) {
        return (b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\t';
    });
}

Classification classifyTransmission(std::span<const std::uint8_t> bytes)
{
    if (isModeCommand(bytes))
        return {Verdict::ModeCommand};
    if (bytes.size() == std::tuple_size_v<protocol::RequestFrame> && hasValidCrc(bytes)) {
        if (bytes[1] == protocol::kReadHoldingRegisters)
            return {Verdict::ReadRequest, bytes[0], {.firstRegister = word(bytes, 2), .registerCount = word(bytes, 4)}};
        if (bytes[1] == protocol::kWriteSingleRegister)
            return {Verdict::WriteRequest, bytes[0], {.firstRegister = word(bytes, 2), .value = word(bytes, 4)}};
    }
    if (bytes.size() > 7 && bytes[1] == protocol::kWriteMultipleRegisters && protocol::expectedReplyLength(bytes) > 0 &&
        hasValidCrc(bytes))
        return {Verdict::WriteMultipleRequest, bytes[0],
                {.firstRegister = word(bytes, 2), .registerCount = word(bytes, 4)}};
    // Only a valid CRC makes the first byte an address; without it the address stays -1, which
    // describeVerdict prints as "other bytes".
    if (hasValidCrc(bytes))
        return {Verdict::OtherRequest, bytes[0], {.function = bytes[1]}};
    return {Verdict::OtherRequest};
}

Classification classifyReceived(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request)
{
    const bool validCrc = hasValidCrc(bytes);
    if (request.empty()) {
        if (!validCrc && looksLikeText(bytes))
            return {Verdict::TextLine};
        return {Verdict::Unsolicited, validCrc ? bytes[0] : -1};
    }
    // The CRC is tried before the text test, because a valid frame may happen to consist of
    // printable bytes.
    if (validCrc)
        return judgeAnswer(bytes, request);
    // A meter in text mode ignores the request and goes on sending its lines.
    if (looksLikeText(bytes))
        return {Verdict::TextLine};

    // Noise in front of a reply: the reply is still there, at the end.
    const int asked = request[0];
    // The smallest skip wins, so the longest valid tail is taken as the reply. With 2 noise bytes
    // before a 75-byte reply, strayLength is 2 and the remaining 75 bytes are left to the caller.
    for (std::size_t skip = 1; skip + kMinimumFrame <= bytes.size(); ++skip) {
        const auto rest = bytes.subspan(skip);
        if (rest[0] == asked && hasValidCrc(rest)) {
            Classification stray{Verdict::StrayBytes, asked, {.byteCount = static_cast<int>(skip)}};
            stray.strayLength = skip;
            return stray;
        }
    }
    const std::size_t expected = protocol::expectedReplyLength(request);
    // An exception is shorter than a normal reply, so one with a damaged CRC would pass for a
    // short reply. With 75 bytes expected, 40 bytes give ShortReply, but an exception shape gives
    // CrcError.
    const bool exceptionShape = protocol::isExceptionShape(bytes, request[1]);
    if (bytes.size() < expected && !exceptionShape)
        return {Verdict::ShortReply, asked,
                {.byteCount = static_cast<int>(bytes.size()), .expectedBytes = static_cast<int>(expected)}};
    return {Verdict::CrcError, asked};
}

std::string_view exceptionName(int code)
{
    switch (code) {
    case 0x01: return "illegal function";
    case 0x02: return "illegal data address";
    case 0x03: return "illegal data value";
    case 0x04: return "slave device failure";
    case 0x05: return "acknowledge";
    case 0x06: return "slave device busy";
    case 0x08: return "memory parity error";
    case 0x0A: return "gateway path unavailable";
    case 0x0B: return "gateway target device failed to respond";
    default: return {};
    }
}

bool isAnswer(Verdict verdict)
{
    // NoReply counts as an answer although it has no bytes; StrayBytes does not, since the reply
    // is the frame behind them.
    switch (verdict) {
    case Verdict::ReplyOk:
    case Verdict::Exception:
    case Verdict::CrcError:
    case Verdict::WrongFunction:
    case Verdict::WrongAddress:
    case Verdict::ShortReply:
    case Verdict::NoReply:
        return true;
    default:
        return false;
    }
}

bool isWriteEcho(const TrafficFrame& frame)
{
    // Looks at the function byte alone, which a write request shares, so test for ReplyOk first.
    // The size test covers frames without bytes.
    return frame.bytes.size() > 1 && frame.bytes[1] == protocol::kWriteSingleRegister;
}

bool isWriteMultipleAnswer(const TrafficFrame& frame)
{
    return frame.bytes.size() > 1 && frame.bytes[1] == protocol::kWriteMultipleRegisters;
}

bool isTransmission(Verdict verdict)
{
    return verdict == Verdict::ReadRequest || verdict == Verdict::WriteRequest ||
           verdict == Verdict::WriteMultipleRequest || verdict == Verdict::ModeCommand ||
           verdict == Verdict::OtherRequest;
}

} // namespace meter::traffic
