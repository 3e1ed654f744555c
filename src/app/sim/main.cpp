// meter-sim: the simulated meter bus as a program of its own, for trying the
// console or another Modbus master against it. See `meter-sim --help`.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/pty_bus_server.h"
#include "sim/sim_command_line.h"

using namespace meter::sim;

namespace {

/// Points `link` at `target`, replacing an older symlink but nothing else.
bool makeLink(const std::string& target, const std::string& link, std::string& error)
{
    struct stat st{};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symlink";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot make " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

/// Removes `link` if it still points at `target`.
void removeLink(const std::string& target, const std::string& link)
{
    std::vector<char> buffer(target.size() + 2);
    const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    if (n >= 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

std::string describe(const BusOptions& bus)
{
    std::string text = "meters at";
    for (std::size_t i = 0; i < bus.addresses.size(); ++i)
        text += (i ? ", " : " ") + std::to_string(bus.addresses[i]);
    text += bus.pacing ? ", paced at " + std::to_string(bus.baud) + " baud" : ", pacing off";
    const FaultOptions& f = bus.faults;
    if (f.dropEvery || f.corruptEvery || f.garbageBytes || f.stopAfter || f.hangUpAfter)
        text += ", faults on";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const SimCommandLine options = parseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::cout << simUsage();
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "meter-sim: " << options.error << "\nTry 'meter-sim --help'.\n";
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    // Blocked before the serving thread starts, so it inherits the mask and
    // every one of these signals reaches the sigwait() below.
    sigset_t waitFor;
    sigemptyset(&waitFor);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&waitFor, sig);
    pthread_sigmask(SIG_BLOCK, &waitFor, nullptr);

    PtyBusServer server(options.bus);
    if (options.textMode)
        for (int address : options.bus.addresses)
            server.setRegister(address, SimulatedMeter::kOutputModeRegister, SimulatedMeter::kTextMode);
    // Runs on the serving thread: tell the main thread, which is in sigwait().
    server.setHangUpHandler([] { kill(getpid(), SIGUSR1); });

    std::string error;
    if (!server.start(&error)) {
        std::cerr << "meter-sim: " << error << '\n';
        return 1;
    }
    const std::string device = server.devicePath();
    if (!options.linkPath.empty() && !makeLink(device, options.linkPath, error)) {
        std::cerr << "meter-sim: " << error << '\n';
        return 1;
    }
    std::printf("%s\n", device.c_str());
    std::fflush(stdout);
    std::cerr << "meter-sim: " << describe(options.bus) << " on " << device
              << (options.linkPath.empty() ? "" : " (" + options.linkPath + ")") << '\n';

    int sig = 0;
    sigwait(&waitFor, &sig);
    server.stop();
    if (!options.linkPath.empty())
        removeLink(device, options.linkPath);
    if (sig == SIGUSR1)
        std::cerr << "meter-sim: line hung up after " << server.repliesSent() << " replies\n";
    return 0;
}
