#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace meter::protocol {

/// A function-03 reply carrying `registers` (high byte first), CRC appended.
/// For 35 registers it is the 75-byte frame the console reads.
std::vector<std::uint8_t> buildReadReply(int address, std::span<const std::uint16_t> registers);

/// An exception reply: the function code with kExceptionFlag set, then the
/// exception code; kExceptionReplyLength bytes with the CRC.
inline constexpr std::uint8_t kExceptionFlag = 0x80;
inline constexpr std::size_t kExceptionReplyLength = 5;
std::vector<std::uint8_t> buildExceptionReply(int address, std::uint8_t function, std::uint8_t code);
/// True when `frame` has an exception reply's shape for `function`: its
/// length and its flagged function code (the address and CRC not checked).
bool isExceptionShape(std::span<const std::uint8_t> frame, std::uint8_t function);

/// Appends the CRC-16 of `frame`, low byte first.
void appendCrc(std::vector<std::uint8_t>& frame);

} // namespace meter::protocol
