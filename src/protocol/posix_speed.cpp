/*
 * Looks a baud rate up in a fixed table of termios speeds; a rate not listed gives nothing, not
 * the nearest one.
 */
#include "protocol/posix_speed.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace meter::protocol {

std::optional<speed_t> posixSpeed(int baud)
{
    // The B constants are codes that need not equal the rate, hence the pairs.
    static constexpr std::pair<int, speed_t> kSpeeds[] = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
        {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    const auto* found =
        std::find_if(std::begin(kSpeeds), std::end(kSpeeds), [baud](const auto& entry) { return entry.first == baud; });
    if (found == std::end(kSpeeds))
        return std::nullopt;
    return found->second;
}

} // namespace meter::protocol
