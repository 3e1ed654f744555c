#pragma once

// Another program run for a measurement: started with its output on a pipe
// that the bench reads, its CPU time read from outside.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace bench {

/// The CPU time the process has spent, user and system, every thread, in ms:
/// the sum of the first field of /proc/PID/task/*/schedstat (nanoseconds,
/// exact where /proc/PID/stat counts in clock ticks). /proc/PID/schedstat
/// alone is the main thread's, which under-counts a program whose reader and
/// publisher run on threads of their own. A thread that ends in between takes
/// its time with it; the programs timed here keep theirs for the whole run.
inline double taskCpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double taskNs = 0;
        if (schedstat >> taskNs)
            ns += taskNs;
    }
    return ns / 1e6;
}

/// Starts `args` (the program first, looked up in PATH) with its standard
/// output, and its standard error too when `withErrors`, on a pipe whose read
/// end goes to `*output`. The child's pid, or -1 with `*error` set.
inline pid_t startReading(std::vector<std::string> args, bool withErrors, int* output, std::string* error)
{
    int out[2];
    if (pipe(out) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        *error = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return -1;
    }
    *output = out[0];
    return child;
}

/// The next chunk `child` wrote to `output`, into `buffer`; 0 once the output
/// has ended. A child that writes nothing for `silenceLimitMs` is stuck: it is
/// killed, `*stuck` set, and what it left is still read.
inline std::size_t readChunk(int output, pid_t child, char* buffer, std::size_t size, int silenceLimitMs, bool* stuck)
{
    for (;;) {
        pollfd ready{output, POLLIN, 0};
        if (poll(&ready, 1, silenceLimitMs) == 0) {
            kill(child, SIGKILL);
            *stuck = true;
        }
        const ssize_t n = read(output, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

} // namespace bench
