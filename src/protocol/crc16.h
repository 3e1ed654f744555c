#pragma once

#include <cstdint>
#include <span>

namespace meter::protocol {

/// Modbus RTU CRC-16 (reflected polynomial 0xA001, initial 0xFFFF, no final
/// inversion), 0..0xFFFF; -1 for an empty sequence. On the wire the low byte
/// goes first.
int crc16(std::span<const std::uint8_t> bytes);

} // namespace meter::protocol
