#pragma once

// What the bus tests that drive MeterBus with made-up instants share.

#include <chrono>
#include <cstdint>
#include <vector>

#include "protocol/request_frame.h"
#include "sim/meter_bus.h"

namespace bus_instants {

using namespace std::chrono_literals;

inline const meter::sim::MeterBus::TimePoint kStart = meter::sim::MeterBus::TimePoint{} + 100s;

/// Function 03 for all registers of `address`, as bytes.
inline std::vector<std::uint8_t> readRequest(int address)
{
    const meter::protocol::RequestFrame frame = meter::protocol::buildReadRequest(address);
    return {frame.begin(), frame.end()};
}

} // namespace bus_instants
