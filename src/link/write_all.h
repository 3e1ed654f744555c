#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace meter::link {

/// How the bytes go out: write() for a device, send() for a socket, with
/// MSG_NOSIGNAL so that a peer that has closed is an error, not SIGPIPE.
enum class WriteCall { Write, Send };

/// Writes all of `bytes` to the non-blocking descriptor `fd` before `timeout`
/// has passed: waits for room (POLLOUT) while the descriptor is full, and
/// carries on after a signal, in the write as in the wait. 0 when every byte
/// is out; otherwise the system's error, or ETIMEDOUT when the time ran out.
int writeAllWithin(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout, WriteCall call);

} // namespace meter::link
