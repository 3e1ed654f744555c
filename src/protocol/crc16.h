#pragma once

#include <cstdint>
#include <span>

namespace meter::protocol {

/// Modbus RTU CRC-16 (reflected polynomial 0xA001, initial 0xFFFF, no final
/// inversion), 0..0xFFFF; -1 for an empty sequence. On the wire the low byte
/// goes first.
int crc16(std::span<const std::uint8_t> bytes);

/// True when `frame` ends in the CRC-16 of the bytes before it, low byte
/// first: the one check of a received frame. False for fewer than 3 bytes.
bool endsInValidCrc(std::span<const std::uint8_t> frame);

} // namespace meter::protocol
