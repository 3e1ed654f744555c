#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace meter::protocol {

/// Slave address, function code, four data bytes, CRC low, CRC high.
using RequestFrame = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
/// Written by other masters on a shared bus; the console itself never sends it.
inline constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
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
/// write, 8 bytes (address, function, first register, count, CRC) for a
/// function-16 write; 0 when it is not one of those (the mode command, a
/// broadcast still counts as a request). An exception answer is shorter.
std::size_t expectedReplyLength(std::span<const std::uint8_t> request);

/// How long the request that begins with `head` is, as its own header says:
/// 8 bytes for functions 1 to 6, 9 plus the byte count for 15 and 16. 0 while
/// `head` is too short to tell (16 needs 7 bytes), and for any other function,
/// whose length no header tells.
std::size_t requestLength(std::span<const std::uint8_t> head);

/// Function 16: `values` into the registers from `first` on, of `address`.
std::vector<std::uint8_t> buildWriteMultipleRequest(int address, int first, std::span<const std::uint16_t> values);

} // namespace meter::protocol
