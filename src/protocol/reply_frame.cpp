/*
 * Lays out reply frames byte by byte and ends each with appendCrc, which has to run last because
 * the checksum covers every byte already in the vector.
 */
#include "protocol/reply_frame.h"

#include "protocol/crc16.h"
#include "protocol/request_frame.h"

namespace meter::protocol {

std::vector<std::uint8_t> buildReadReply(int address, std::span<const std::uint16_t> registers)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(5 + 2 * registers.size());
    frame.push_back(static_cast<std::uint8_t>(address));
    frame.push_back(kReadHoldingRegisters);
    // The count has one byte to fit in, so it is right for at most 127 registers; 35 registers
    // give 70.
    frame.push_back(static_cast<std::uint8_t>(2 * registers.size()));
    for (std::uint16_t value : registers) {
        frame.push_back(static_cast<std::uint8_t>(value >> 8));
        frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    appendCrc(frame);
    return frame;
}

std::vector<std::uint8_t> buildExceptionReply(int address, std::uint8_t function, std::uint8_t code)
{
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(function | kExceptionFlag),
                                    code};
    appendCrc(reply);
    return reply;
}

bool isExceptionShape(std::span<const std::uint8_t> frame, std::uint8_t function)
{
    // The size is compared first, so frame[1] is read only when it exists. For function 0x03 the
    // second byte must be 0x83.
    return frame.size() == kExceptionReplyLength && frame[1] == (function | kExceptionFlag);
}

void appendCrc(std::vector<std::uint8_t>& frame)
{
    const int crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>((crc >> 8) & 0xFF));
}

} // namespace meter::protocol
