/*
 * Starts a child program with its output on two pipes and lets a test wait for what it prints or
 * for its end. One reader thread moves both pipes into two strings under a mutex and wakes the
 * waiters after each pass. The child is reaped by the caller's side, in waitForExit() or the
 * destructor, and from then on m_reaped keeps its pid from being used again.
 */
#include "program_run.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env)
{
    int out[2];
    int err[2];
    // Leaving early keeps m_pid at -1, so started() is false, and no reader thread exists to be
    // joined.
    if (pipe(out) != 0)
        return;
    if (pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order: the write ends become its standard output and error
    // first, and only then are the four original descriptors closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv, like envp below, points into the strings, so the vector must be complete before the
    // pointers are taken; a later insertion could move them.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    // An entry given replaces the environment's own of that name: the first
    // of two is the one a program sees.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The name keeps its '=', so that an entry for "PATH=" does not also displace a longer
        // name that begins with PATH.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            envText.push_back(entry);
    }
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    // Our own copies of the write ends must go too, or the pipes would stay open after the child's
    // end and the reader would wait for ever. After a failed spawn this ends the reader at once.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
    m_reader = std::thread([this] { readOutput(); });
}

ProgramRun::~ProgramRun()
{
    // The order matters: the program's end closes the pipes, that lets the reader finish, and only
    // after the join may the descriptors it polls be closed.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_reader.joinable())
        m_reader.join();
    for (int fd : {m_out, m_err})
        if (fd >= 0)
            ::close(fd);
}

void ProgramRun::readOutput()
{
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        // poll() skips a negative descriptor, so a stream that has ended does not wake the loop
        // again and again while the other is still open.
        pollfd fds[2] = {{outOpen ? m_out : -1, POLLIN, 0}, {errOpen ? m_err : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            std::lock_guard lock(m_mutex);
            (i == 0 ? m_outText : m_errText).append(buffer, static_cast<std::size_t>(n));
        }
        m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

std::string ProgramRun::out() const
{
    std::lock_guard lock(m_mutex);
    return m_outText;
}

std::string ProgramRun::err() const
{
    std::lock_guard lock(m_mutex);
    return m_errText;
}

bool ProgramRun::waitFor(const std::function<bool(const std::string&, const std::string&)>& done,
                         std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // `done` runs with the mutex held, so it must not call out() or err(), which lock it too.
    return m_changed.wait_for(lock, timeout, [&] { return done(m_outText, m_errText); });
}

bool ProgramRun::waitForErr(const std::string& text, std::chrono::milliseconds timeout, int times)
{
    return waitFor([&](const std::string&, const std::string& err) { return countOf(err, text) >= times; }, timeout);
}

void ProgramRun::signal(int sig)
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, sig);
}

int ProgramRun::waitForExit(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return -1;
    if (!m_reaped) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            // WNOHANG returns at once while the program runs, which leaves the deadline to this
            // loop.
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_reaped = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            // Wait for the output to end (it does when the program does), in short steps.
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_ended; });
        }
    }
    // After the join the reader has stored its last piece, so out() and err() are complete once a
    // status is returned.
    if (m_reader.joinable())
        m_reader.join();
    return m_status;
}

int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    // Occurrences do not overlap: "aa" is found twice in "aaaa". The needle must not be empty, or
    // the search would stay where it is.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}
