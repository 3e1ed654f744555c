#include "sim/pseudo_terminal.h"

#include <cstdlib>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "protocol/posix_speed.h"
#include "sim/posix_io.h"

namespace meter::sim {

namespace {

// A pseudo-terminal carries bytes at any rate: the speed set on it is only
// what a client reads back, so a rate termios has no speed for shows as 9600
// while the pacing keeps the rate asked for.
speed_t speedFor(int baud)
{
    return protocol::posixSpeed(baud).value_or(B9600);
}

} // namespace

bool openPseudoTerminal(int baud, int& master, int& slave, std::string& path, std::string& error)
{
    const auto fail = [&](const std::string& why) {
        error = why;
        closeFd(slave);
        closeFd(master);
        return false;
    };
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return fail(errorText("posix_openpt"));
    if (grantpt(master) != 0 || unlockpt(master) != 0)
        return fail(errorText("grantpt/unlockpt"));
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0)
        return fail(errorText("ptsname_r"));
    if (!setFlags(master, O_NONBLOCK))
        return fail(errorText("fcntl"));

    slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return fail(errorText("open slave"));
    // Raw from the start: nothing written before a client sets its own mode
    // may be echoed back or have its line endings translated.
    termios tio{};
    if (tcgetattr(slave, &tio) != 0)
        return fail(errorText("tcgetattr"));
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, speedFor(baud));
    cfsetospeed(&tio, speedFor(baud));
    if (tcsetattr(slave, TCSANOW, &tio) != 0)
        return fail(errorText("tcsetattr"));
    path = name;
    return true;
}

} // namespace meter::sim
