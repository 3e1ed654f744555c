#pragma once

#include <cstdint>
#include <vector>

#include "traffic/traffic_monitor.h"

namespace meter::traffic {

/// One holding register's raw value, as the line carried it.
struct RegisterValue {
    int reg = 0;
    std::uint16_t value = 0;
    bool operator==(const RegisterValue&) const = default;
};

/// The meter's registers (0x0000..0x0022) whose values an exchange tells, in
/// register order: the words of a function-03 reply, from the request's first
/// register on; the register of a function-06 write its echo confirmed; the
/// registers of a function-16 write its answer confirmed, with the values the
/// request carried. Registers past the meter's last are left out; any other
/// exchange tells none.
std::vector<RegisterValue> registerValuesOf(const Exchange& exchange);

/// A function-03 reply for registers 0..34, all of them: a whole reading, the
/// only kind a recorded row is made of.
bool isWholeReading(const Exchange& exchange);

} // namespace meter::traffic
