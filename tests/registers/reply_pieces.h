#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "protocol/reply_frame.h"
#include "registers/text_conversions.h"

/// The 35 register values of one reply, zero unless set.
using RegisterValues = std::array<std::uint16_t, 35>;

inline RegisterValues registersWith(std::initializer_list<std::pair<int, std::uint16_t>> values)
{
    RegisterValues registers{};
    for (const auto& [address, value] : values)
        registers[static_cast<std::size_t>(address)] = value;
    return registers;
}

/// A frame's bytes as the assembler hands them on: decimal texts, byte n at n - 1.
inline meter::registers::TextList piecesOf(const std::vector<std::uint8_t>& frame)
{
    meter::registers::TextList pieces;
    for (std::uint8_t b : frame)
        pieces.push_back(std::to_string(b));
    return pieces;
}

inline meter::registers::TextList replyPieces(int address, const RegisterValues& registers)
{
    return piecesOf(meter::protocol::buildReadReply(address, registers));
}
