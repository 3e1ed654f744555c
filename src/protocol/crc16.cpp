#include "protocol/crc16.h"

namespace meter::protocol {

int crc16(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return -1;
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace meter::protocol
