/*
 * Builds request frames and works out from a request's own bytes how long it is and how long its
 * answer will be. The fixed 8-byte frames get their checksum from withCrc, while the function-16
 * frame varies in length and gets it from appendCrc. Both length functions look at sizes and
 * header fields only, not at the address or the CRC, and return 0 when they cannot give a length.
 */
#include "protocol/request_frame.h"

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"

namespace meter::protocol {

namespace {

/// The most registers one function-16 request may carry: 123 × 2 bytes and
/// the header fill the 256 bytes of an RTU frame.
constexpr std::size_t kMaxWriteQuantity = 123;

RequestFrame withCrc(RequestFrame frame)
{
    // Only the first six bytes are summed; the callers pass zeros in the last two places, which
    // are overwritten here.
    const int crc = crc16(std::span<const std::uint8_t>(frame.data(), 6));
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>((crc >> 8) & 0xFF);
    return frame;
}

} // namespace

RequestFrame buildReadRequest(int address)
{
    return withCrc({static_cast<std::uint8_t>(address), kReadHoldingRegisters, 0x00, 0x00, 0x00,
                    static_cast<std::uint8_t>(kRegisterCount), 0, 0});
}

RequestFrame buildWriteRequest(int address, int reg, int value)
{
    return withCrc({static_cast<std::uint8_t>(address), kWriteSingleRegister, 0x00, static_cast<std::uint8_t>(reg),
                    static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF), 0, 0});
}

std::string modeCommand()
{
    return "QMQR";
}

std::size_t expectedReplyLength(std::span<const std::uint8_t> request)
{
    constexpr std::size_t kMaxReadQuantity = 125;
    // Tested before the fixed-size check below, which would turn away a request of variable
    // length. Seven bytes are needed to read the byte count at index 6.
    if (request.size() >= 7 && request[1] == kWriteMultipleRegisters) {
        const std::size_t quantity = static_cast<std::size_t>(request[4]) << 8 | request[5];
        // Nine is seven header bytes plus two of CRC. Two registers give a byte count of 4 and a
        // request of 13 bytes; a cut-off request or a count that disagrees with the quantity
        // yields 0.
        const bool whole = request.size() == 9 + std::size_t{request[6]} && request[6] == 2 * quantity;
        return whole && quantity >= 1 && quantity <= kMaxWriteQuantity ? 8 : 0;
    }
    if (request.size() != std::tuple_size_v<RequestFrame>)
        return 0;
    if (request[1] == kReadHoldingRegisters) {
        const std::size_t quantity = static_cast<std::size_t>(request[4]) << 8 | request[5];
        // A read of 35 registers is answered with 5 + 70 = 75 bytes.
        return quantity >= 1 && quantity <= kMaxReadQuantity ? 5 + 2 * quantity : 0;
    }
    if (request[1] == kWriteSingleRegister)
        return request.size();
    return 0;
}

std::size_t requestLength(std::span<const std::uint8_t> head)
{
    constexpr std::uint8_t kWriteMultipleCoils = 0x0F;
    if (head.size() < 2)
        return 0;
    if (head[1] >= 0x01 && head[1] <= 0x06)
        return std::tuple_size_v<RequestFrame>;
    // With fewer than seven bytes the byte count has not arrived yet, so 0 here means the caller
    // can ask again with a longer head.
    if (head[1] == kWriteMultipleCoils || head[1] == kWriteMultipleRegisters)
        return head.size() >= 7 ? 9 + std::size_t{head[6]} : 0;
    return 0;
}

std::vector<std::uint8_t> buildWriteMultipleRequest(int address, int first, std::span<const std::uint16_t> values)
{
    // The number of values is not checked: a frame with none or with more than 123 is still built,
    // but expectedReplyLength returns 0 for it.
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(address),
                                    kWriteMultipleRegisters,
                                    static_cast<std::uint8_t>((first >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(first & 0xFF),
                                    static_cast<std::uint8_t>((values.size() >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(values.size() & 0xFF),
                                    static_cast<std::uint8_t>((2 * values.size()) & 0xFF)};
    for (const std::uint16_t value : values) {
        frame.push_back(static_cast<std::uint8_t>(value >> 8));
        frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    appendCrc(frame);
    return frame;
}

} // namespace meter::protocol
