#include "traffic/frame_boundary.h"

#include <algorithm>

#include "protocol/request_frame.h"
#include "traffic/frame_classifier.h"

namespace meter::traffic {

namespace {

constexpr std::uint8_t kExceptionFlag = 0x80;
constexpr std::size_t kExceptionLength = 5;
/// Address, function, first register and count: what a write's answer repeats.
constexpr std::size_t kEchoedHead = 6;

using Kind = FrameBoundary::Kind;

/// Complete when the first `length` bytes hold a valid CRC; Partial while
/// fewer have come; Unknown when they are all in and fail the check.
FrameBoundary byLength(std::span<const std::uint8_t> bytes, std::size_t length)
{
    if (bytes.size() < length)
        return {Kind::Partial, length};
    if (hasValidCrc(bytes.first(length)))
        return {Kind::Complete, length};
    return {};
}

/// The bytes so far can still become the answer to `request`: the function
/// (or its exception) and, for a read, the byte count it calls for; a write's
/// answer repeats the request's head.
bool couldAnswer(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request,
                 std::size_t replyLength)
{
    const std::uint8_t function = request[1];
    if (bytes.size() < 2)
        return true;
    if (bytes[1] == (function | kExceptionFlag))
        return true;
    if (bytes[1] != function)
        return false;
    if (function == protocol::kReadHoldingRegisters)
        return bytes.size() < 3 || bytes[2] + std::size_t{5} == replyLength;
    const std::size_t head = std::min({bytes.size(), request.size(), kEchoedHead});
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head), request.begin());
}

FrameBoundary answerBoundary(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request)
{
    const std::size_t replyLength = protocol::expectedReplyLength(request);
    if (replyLength == 0 || !couldAnswer(bytes, request, replyLength))
        return {};
    if (bytes.size() >= 2 && bytes[1] == (request[1] | kExceptionFlag))
        return byLength(bytes, kExceptionLength);
    return byLength(bytes, replyLength);
}

FrameBoundary requestBoundary(std::span<const std::uint8_t> bytes)
{
    const std::size_t length = protocol::requestLength(bytes);
    if (length > 0)
        return byLength(bytes, length);
    // One byte, or a function-16 head without its byte count yet.
    const bool headComing = bytes.size() < 2 || (bytes.size() < 7 && (bytes[1] == protocol::kWriteMultipleRegisters));
    return headComing ? FrameBoundary{Kind::Partial, 0} : FrameBoundary{};
}

} // namespace

FrameBoundary frameBoundary(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request,
                            bool requestsOnTheLine)
{
    if (bytes.empty())
        return {};
    if (!request.empty()) {
        const FrameBoundary answer = answerBoundary(bytes, request);
        if (answer.kind != Kind::Unknown || !requestsOnTheLine)
            return answer;
    }
    // The master that waited may have given up and asked again.
    if (requestsOnTheLine)
        return requestBoundary(bytes);
    return {};
}

bool isWholeRequest(std::span<const std::uint8_t> bytes)
{
    const FrameBoundary b = requestBoundary(bytes);
    return b.kind == Kind::Complete && b.length == bytes.size();
}

} // namespace meter::traffic
