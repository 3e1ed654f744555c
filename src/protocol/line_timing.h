#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace meter::protocol {

/// How long the console waits for a reply, or for the echo of a write, before
/// it counts as missing; the link's read and write time-outs are the same.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};

/// A steady-clock instant in whole milliseconds: the time base of a reading's
/// steadyMs, the trend chart and the poller.
inline std::int64_t steadyMs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

inline std::int64_t steadyNowMs()
{
    return steadyMs(std::chrono::steady_clock::now());
}

/// One 8N1 character on the wire: 10 bits. 9600 baud: 1.0417 ms a byte.
inline std::chrono::nanoseconds characterTime(int baud)
{
    return std::chrono::nanoseconds(10'000'000'000LL / std::max(baud, 1));
}

/// How long `bytes` take on the wire back to back: a request and its reply
/// cannot take less (a full read, 8 + 75 bytes at 9600 baud: 86.46 ms).
inline std::chrono::nanoseconds lineTime(int baud, std::size_t bytes)
{
    return characterTime(baud) * static_cast<std::chrono::nanoseconds::rep>(bytes);
}

/// The silence that ends an RTU frame. Modbus counts 11 bits a character for
/// it: at 9600 baud 872.7 characters a second, so 3.5 characters take
/// 4.0104 ms. Above 19200 baud the protocol fixes it at 1.75 ms.
inline std::chrono::nanoseconds frameGap(int baud)
{
    if (baud > 19200)
        return std::chrono::microseconds(1750);
    return std::chrono::nanoseconds(35LL * 11 * 100'000'000LL / std::max(baud, 1));
}

} // namespace meter::protocol
