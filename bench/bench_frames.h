#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

/// A plausible reply of a meter at `address`: 12.345 V, -1.234 A, 23.5 °C,
/// times and offsets in the ranges the row rules treat specially, so that
/// every branch of the decoder runs.
inline std::array<std::uint16_t, meter::protocol::kRegisterCount> typicalRegisters(int address)
{
    std::array<std::uint16_t, meter::protocol::kRegisterCount> registers{};
    registers[0x00] = static_cast<std::uint16_t>(address);
    registers[0x02] = 0x0313; // voltage 3 decimals; current negative, 3 decimals
    registers[0x03] = 12345;
    registers[0x04] = 1234;
    registers[0x05] = 235;
    registers[0x06] = 4331; // -23.5
    registers[0x07] = 1234;
    registers[0x08] = 567;
    registers[0x09] = 1000;
    registers[0x0A] = 2565;
    registers[0x0B] = 8765;
    registers[0x14] = 125;
    registers[0x15] = 3599;
    registers[0x18] = 500;
    registers[0x19] = 130;
    registers[0x1A] = 150;
    registers[0x1B] = 2;
    registers[0x1E] = 2345;
    registers[0x22] = 42;
    return registers;
}

inline std::vector<std::uint8_t> typicalReply(int address)
{
    return meter::protocol::buildReadReply(address, typicalRegisters(address));
}

/// `count` successive replies of a live meter: voltage and current move on
/// every reply, temperature, charge and energy now and then, the rest stays.
inline std::vector<std::vector<std::uint8_t>> liveReplies(int address, int count)
{
    std::vector<std::vector<std::uint8_t>> replies;
    for (int i = 0; i < count; ++i) {
        std::array<std::uint16_t, meter::protocol::kRegisterCount> registers = typicalRegisters(address);
        registers[0x03] = static_cast<std::uint16_t>(registers[0x03] + (i * 7) % 23);
        registers[0x04] = static_cast<std::uint16_t>(registers[0x04] + (i * 5) % 17);
        registers[0x05] = static_cast<std::uint16_t>(registers[0x05] + i % 3);
        registers[0x07] = static_cast<std::uint16_t>(registers[0x07] - i / 4);
        registers[0x08] = static_cast<std::uint16_t>(registers[0x08] + i / 4);
        replies.push_back(meter::protocol::buildReadReply(address, registers));
    }
    return replies;
}
