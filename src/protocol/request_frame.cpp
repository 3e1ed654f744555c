#include "protocol/request_frame.h"

#include "protocol/crc16.h"

namespace meter::protocol {

namespace {

RequestFrame withCrc(RequestFrame frame)
{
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
    if (request.size() != std::tuple_size_v<RequestFrame>)
        return 0;
    if (request[1] == kReadHoldingRegisters) {
        const std::size_t quantity = static_cast<std::size_t>(request[4]) << 8 | request[5];
        return quantity >= 1 && quantity <= kMaxReadQuantity ? 5 + 2 * quantity : 0;
    }
    if (request[1] == kWriteSingleRegister)
        return request.size();
    return 0;
}

} // namespace meter::protocol
