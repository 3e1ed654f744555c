#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

/// A program started as a child process, its standard output and error read
/// by a thread of ours, so that tests wait for what it prints with a deadline.
class ProgramRun {
public:
    /// `env` entries ("NAME=value") are added to this process's environment.
    ProgramRun(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});
    /// Kills the program if it still runs.
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    std::string out() const;
    std::string err() const;
    /// Waits until `done(out, err)` holds; false after `timeout`.
    bool waitFor(const std::function<bool(const std::string& out, const std::string& err)>& done,
                 std::chrono::milliseconds timeout);
    /// Waits until standard error contains `text` `times` times.
    bool waitForErr(const std::string& text, std::chrono::milliseconds timeout, int times = 1);

    void signal(int sig);
    /// The exit status once the program has ended by itself within `timeout`;
    /// -1 when it did not, or was killed by a signal.
    int waitForExit(std::chrono::milliseconds timeout);

private:
    void readOutput();

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_outText;
    std::string m_errText;
    bool m_ended = false;
    std::thread m_reader;
    bool m_reaped = false;
    int m_status = -1;
};

/// How many times `needle` occurs in `text`.
int countOf(const std::string& text, const std::string& needle);
