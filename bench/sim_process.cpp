/*
 * Runs a child program with its standard output on a pipe and blocks in the constructor until the
 * first full line arrives, which becomes the device path. A failure leaves that path empty and the
 * reason in m_error. The pipe stays open until destruction, so later output from the child does
 * not meet a closed reader.
 */
#include "sim_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 10'000;

} // namespace

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds this end, a child that dies early gives no end of file.
    close(out[1]);
    m_output = out[0];
    if (spawned != 0) {
        m_pid = -1;
        m_error = "cannot start " + program + ": " + std::strerror(spawned);
        return;
    }

    std::string line;
    for (;;) {
        pollfd ready{m_output, POLLIN, 0};
        // The timeout restarts for each byte; it does not bound the whole line.
        if (poll(&ready, 1, kStartTimeoutMs) <= 0) {
            m_error = program + " printed no device path";
            return;
        }
        char c = 0;
        const ssize_t n = read(m_output, &c, 1);
        if (n <= 0) {
            m_error = program + " ended before it printed a device path";
            return;
        }
        if (c == '\n')
            break;
        line += c;
    }
    m_devicePath = line;
}

SimProcess::~SimProcess()
{
    // After a failed start m_pid is -1, and kill(-1) would signal every process this user may
    // signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_output >= 0)
        close(m_output);
}
