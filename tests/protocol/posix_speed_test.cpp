// The one baud-rate mapping that the serial reader and the simulator share.

#include "protocol/posix_speed.h"

#include <gtest/gtest.h>

#include <optional>

using namespace meter::protocol;

namespace {

TEST(PosixSpeed, EveryRateOfTheListHasItsSpeedAndAnyOtherNone)
{
    struct Case {
        int baud;
        std::optional<speed_t> speed;
    };
    const Case cases[] = {
        {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200}, {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400},
        // The console's list offers 14400; termios has no speed for it.
        {14400, std::nullopt}, {0, std::nullopt}, {-9600, std::nullopt}, {9601, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(posixSpeed(c.baud), c.speed);
    }
}

} // namespace
