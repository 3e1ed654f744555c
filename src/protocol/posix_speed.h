#pragma once

#include <optional>

#include <termios.h>

namespace meter::protocol {

/// The termios speed of a baud rate, for the serial reader and the
/// simulator's pseudo-terminal alike; none for a rate termios has no speed
/// for (14400, for one).
std::optional<speed_t> posixSpeed(int baud);

} // namespace meter::protocol
