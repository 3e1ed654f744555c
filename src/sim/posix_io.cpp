/*
 * Wraps the error text, timeout, descriptor flag and close steps that the servers need around
 * their POSIX calls.
 */
#include "sim/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace meter::sim {

std::string errorText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

timespec toTimespec(std::chrono::nanoseconds d)
{
    // ppoll() rejects a negative timeout. 1.5 s becomes 1 s and 500,000,000 ns.
    d = std::max(d, std::chrono::nanoseconds(0));
    return timespec{static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
}

bool setFlags(int fd, int statusFlags)
{
    // Read first, so that status flags already set survive.
    const int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && fcntl(fd, F_SETFL, fl | statusFlags) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace meter::sim
