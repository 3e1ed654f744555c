#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace meter::protocol {

/// A function-03 reply carrying `registers` (high byte first), CRC appended.
/// For 35 registers it is the 75-byte frame the console reads.
std::vector<std::uint8_t> buildReadReply(int address, std::span<const std::uint16_t> registers);

/// Appends the CRC-16 of `frame`, low byte first.
void appendCrc(std::vector<std::uint8_t>& frame);

} // namespace meter::protocol
