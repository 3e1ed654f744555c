#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace meter::protocol {

/// Slave address, function code, four data bytes, CRC low, CRC high.
using RequestFrame = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
/// The console always reads registers 0x0000..0x0022 in one transaction.
inline constexpr int kRegisterCount = 35;

/// Function 03 for registers 0..34 of `address` (only its low 8 bits are used).
RequestFrame buildReadRequest(int address);
/// Function 06 of `value` (low 16 bits) into `reg` (low 8 bits) of `address`.
RequestFrame buildWriteRequest(int address, int reg, int value);
/// The four ASCII bytes that switch the meter's output mode: no address, no CRC.
std::string modeCommand();

/// How many bytes the answer to `request` has when the slave accepts it: 5 plus
/// two a register for a function-03 read, the 8-byte echo for a function-06
/// write; 0 when it is not one of those (the mode command, a broadcast still
/// counts as a request). An exception answer is shorter.
std::size_t expectedReplyLength(std::span<const std::uint8_t> request);

} // namespace meter::protocol
