#pragma once

// Readings as the console makes them from replies, for the trend tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/reply_frame.h"
#include "recording/reading.h"
#include "recording/reading_from_frame.h"

namespace trend_test {

inline constexpr std::int64_t kStartMs = 1'766'390'400'000; // 2025-12-22 08:00 UTC

/// A reading of `address` with `millivolts` and `milliamperes` (signed: a
/// load's current may flow back), three decimals each.
inline meter::recording::Reading readingOf(int address, int millivolts, int milliamperes, std::int64_t unixMs,
                                           std::int64_t steadyMs = 0)
{
    std::array<std::uint16_t, 35> words{};
    words[0] = static_cast<std::uint16_t>(address);
    // Three decimals each; the meter gives the current's sign in the low
    // byte of register 2 (16 and up: negative) and its size in register 4.
    words[2] = milliamperes < 0 ? 0x0313 : 0x0303;
    words[3] = static_cast<std::uint16_t>(millivolts);
    words[4] = static_cast<std::uint16_t>(milliamperes < 0 ? -milliamperes : milliamperes);
    const std::vector<std::uint8_t> bytes = meter::protocol::buildReadReply(address, words);
    std::array<std::uint8_t, 75> frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    return meter::recording::readingFromFrame(frame, unixMs, steadyMs);
}

/// A made-up wall clock standing before every reading the tests make: a
/// following view then ends at the newest reading, as it does while readings
/// keep coming.
inline std::int64_t clockBeforeTheReadings()
{
    return kStartMs;
}

/// A made-up wall clock that reads whatever `now` holds when asked.
inline std::function<std::int64_t()> clockReading(const std::int64_t& now)
{
    return [&now] { return now; };
}

inline double keyOf(std::int64_t unixMs)
{
    return static_cast<double>(unixMs) / 1000.0;
}

} // namespace trend_test
