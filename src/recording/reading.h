#pragma once

#include <array>
#include <cstdint>

#include "registers/scaled_value.h"

namespace meter::recording {

/// One accepted read reply, decoded: what a recording row, a trend point and
/// a published state message are made of.
struct Reading {
    static constexpr int kRegisters = 35;

    /// Wall clock, UTC milliseconds since 1970.
    std::int64_t unixMs = 0;
    /// Steady clock, milliseconds; orders readings and measures spans within
    /// one process, never compared across processes or written to a file.
    std::int64_t steadyMs = 0;
    /// Slave address of the reply (its first byte).
    int address = 0;
    /// The 35 holding registers, high byte first as on the line.
    std::array<std::uint16_t, kRegisters> registers{};

    registers::ScaledValue voltage;      ///< V, register 0x0003
    registers::ScaledValue current;      ///< A, signed, register 0x0004
    registers::ScaledValue power;        ///< W, voltage × current as the channel panel computes it
    registers::ScaledValue charge;       ///< Ah, register 0x0007
    registers::ScaledValue energy;       ///< Wh, register 0x0008
    registers::ScaledValue temperature1; ///< °C, signed, register 0x0005
    registers::ScaledValue temperature2; ///< °C, signed, register 0x0006
    registers::ScaledValue percent;      ///< %, register 0x000B

    bool operator==(const Reading&) const = default;
};

} // namespace meter::recording
