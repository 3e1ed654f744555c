#pragma once

#include <array>
#include <cstdint>

#include "recording/reading.h"

namespace meter::recording {

/// The reading of an accepted 75-byte function-03 reply (the caller has checked
/// it), decoded by the same rules and design-time catalogue as the register
/// table: every value written with its decimals is the number in the table's
/// column 1 for that reply, and the power is the panel's.
Reading readingFromFrame(const std::array<std::uint8_t, 75>& frame, std::int64_t unixMs, std::int64_t steadyMs);

} // namespace meter::recording
