#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

/// A meter-sim in a process of its own, started with `args`; stopped (SIGTERM,
/// then reaped) when this goes. meter-sim prints its device's path first thing.
class SimProcess {
public:
    SimProcess(const std::string& program, const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    /// Empty when the program could not be started or printed no path in time;
    /// `error()` says why.
    const std::string& devicePath() const { return m_devicePath; }
    const std::string& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_devicePath;
    std::string m_error;
};
