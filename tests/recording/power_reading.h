#pragma once

#include <cstdint>

#include "recording/reading.h"

/// A reading that carries only a power, at a steady instant and a wall-clock
/// instant a fixed distance from it.
inline meter::recording::Reading powerReading(int address, std::int64_t steadyMs, double watts, int decimals = 3)
{
    meter::recording::Reading r;
    r.address = address;
    r.steadyMs = steadyMs;
    r.unixMs = 1797923703120 + steadyMs;
    r.power = {watts, decimals};
    return r;
}
