#pragma once

#include <chrono>
#include <string>

#include <time.h>

namespace meter::sim {

// The POSIX calls the simulator's servers share.

/// "what: " and the text of errno.
std::string errorText(const char* what);
/// A wait for ppoll(); one already past is none.
timespec toTimespec(std::chrono::nanoseconds d);
/// Adds `statusFlags` (O_NONBLOCK) and close-on-exec.
bool setFlags(int fd, int statusFlags);
/// Closes `fd` when open and marks it closed.
void closeFd(int& fd);

} // namespace meter::sim
