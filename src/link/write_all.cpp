/*
 * Pushes a buffer through a non-blocking descriptor by writing until it is full, then polling for
 * room, until all is out or the time has run out.
 */
#include "link/write_all.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace meter::link {

int writeAllWithin(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout, WriteCall call)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so a peer that takes a few bytes at a time cannot stretch the total beyond the
    // time-out.
    const Clock::time_point deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::span<const std::uint8_t> rest = bytes.subspan(done);
        const ssize_t n = call == WriteCall::Send ? ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL)
                                                  : ::write(fd, rest.data(), rest.size());
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // Rounded up: 0.4 ms left becomes a 1 ms wait, where rounding down would give 0 and end
        // the write early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, static_cast<int>(left.count()));
        if (ready == 0)
            return ETIMEDOUT;
        if (ready < 0 && errno != EINTR)
            return errno;
        // Room, an error or a hang-up: the next write tells which.
    }
    return 0;
}

} // namespace meter::link
