/*
 * Turns an exchange, a request with its reply, into register values. A reply does not say which
 * registers it covers, so the first register and the count are read from the request, while the
 * values come from whichever of the two frames carries them.
 */
#include "traffic/overheard.h"

#include <span>

#include "protocol/request_frame.h"

namespace meter::traffic {

namespace {

std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

/// `count` words from `bytes[at]` on, for the registers from `first` on.
std::vector<RegisterValue> words(std::span<const std::uint8_t> bytes, std::size_t at, int first, int count)
{
    std::vector<RegisterValue> values;
    // Stops at the meter's last register: first 30 with count 10 yields registers 30 to 34 only.
    for (int i = 0; i < count && first + i < protocol::kRegisterCount; ++i)
        values.push_back({first + i, wordAt(bytes, at + 2 * static_cast<std::size_t>(i))});
    return values;
}

} // namespace

std::vector<RegisterValue> registerValuesOf(const Exchange& exchange)
{
    const std::vector<std::uint8_t>& request = exchange.request;
    const std::vector<std::uint8_t>& reply = exchange.reply.bytes;
    // The reply was judged OK against this request: its length and its
    // function are what the request called for.
    if (exchange.reply.verdict != Verdict::ReplyOk || request.size() < 8 ||
        protocol::expectedReplyLength(request) != reply.size())
        return {};
    const int first = wordAt(request, 2);
    // For function 06 this word is the value written, not a count, so that case passes 1 instead.
    const int count = wordAt(request, 4);
    // Read data starts after address, function and byte count, at 3. A function-16 answer holds no
    // values, so they come from the request, after its byte count, at 7.
    switch (request[1]) {
    case protocol::kReadHoldingRegisters: return words(reply, 3, first, count);
    case protocol::kWriteSingleRegister: return words(reply, 4, first, 1);
    case protocol::kWriteMultipleRegisters: return words(request, 7, first, count);
    default: return {};
    }
}

bool isWholeReading(const Exchange& exchange)
{
    const std::vector<std::uint8_t>& request = exchange.request;
    return exchange.reply.verdict == Verdict::ReplyOk && request.size() == 8 && request[1] == protocol::kReadHoldingRegisters &&
           wordAt(request, 2) == 0 && wordAt(request, 4) == protocol::kRegisterCount;
}

} // namespace meter::traffic
