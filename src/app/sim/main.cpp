// meter-sim: the simulated meter bus as a program of its own, for trying the
// console or another Modbus master against it. See `meter-sim --help`.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/pty_bus_server.h"
#include "sim/sim_command_line.h"
#include "sim/tcp_bus_server.h"
#include "protocol/line_timing.h"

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
    if (bus.vary)
        text += ", values varying";
    if (bus.chunkBytes > 0)
        text += ", replies in pieces of " + std::to_string(bus.chunkBytes);
    if (bus.secondMaster)
        text += ", another master polling every " + std::to_string(bus.secondMaster->everyMs) + " ms";
    // Each fault by what it does: "faults on" ran into the " on DEVICE" after it.
    const FaultOptions& f = bus.faults;
    std::vector<std::string> faults;
    if (f.dropEvery)
        faults.push_back("reply " + std::to_string(f.dropEvery) + ", " + std::to_string(2 * f.dropEvery) +
                         ", ... dropped");
    if (f.corruptEvery)
        faults.push_back("CRC of reply " + std::to_string(f.corruptEvery) + ", " + std::to_string(2 * f.corruptEvery) +
                         ", ... inverted");
    if (f.garbageBytes)
        faults.push_back(std::to_string(f.garbageBytes) + " garbage bytes before " +
                         (f.garbageEvery > 1 ? "every " + std::to_string(f.garbageEvery) + "th reply" : "every reply"));
    if (f.stopAfter)
        faults.push_back("silent after " + std::to_string(f.stopAfter) + " replies");
    if (f.hangUpAfter)
        faults.push_back("hangs up after reply " + std::to_string(f.hangUpAfter));
    for (std::size_t i = 0; i < faults.size(); ++i)
        text += (i ? ", " : " (faults: ") + faults[i] + (i + 1 == faults.size() ? ")" : "");
    return text;
}

/// Opens the request log asked for and hands it the server's stamps; false
/// (after saying why) when it cannot be written.
bool openRequestLog(const SimCommandLine& options, PtyBusServer& server, std::FILE*& requestLog)
{
    if (options.requestLog.empty())
        return true;
    requestLog = std::fopen(options.requestLog.c_str(), "we");
    if (!requestLog) {
        std::cerr << "meter-sim: cannot write " << options.requestLog << ": " << std::strerror(errno) << '\n';
        return false;
    }
    server.setRequestLog([requestLog](const RequestStamp& stamp) {
        std::fputs(requestLogLine(stamp).c_str(), requestLog);
    });
    return true;
}

using Listeners = std::vector<std::unique_ptr<TcpBusServer>>;

/// Starts the TCP listeners asked for; false (after saying why) when one
/// cannot listen.
bool startListeners(const SimCommandLine& options, PtyBusServer& server, Listeners& listeners)
{
    std::string error;
    for (const auto& [port, framing, name] :
         {std::tuple{options.tcpPort, TcpFraming::ModbusTcp, "Modbus TCP"},
          std::tuple{options.rtuOverTcpPort, TcpFraming::RtuOverTcp, "RTU over TCP"}}) {
        if (!port)
            continue;
        auto listener = std::make_unique<TcpBusServer>(server, framing, options.bindAddress, *port);
        if (!listener->start(&error)) {
            std::cerr << "meter-sim: " << name << " on " << options.bindAddress << ":" << *port << ": " << error << '\n';
            return false;
        }
        std::cerr << "meter-sim: " << name << " on " << options.bindAddress << ":" << listener->port() << '\n';
        listeners.push_back(std::move(listener));
    }
    return true;
}

/// Waits for a signal that ends the program, restarting the listeners on
/// each SIGUSR2; the signal that ended it.
int waitForEnd(const sigset_t& waitFor, const Listeners& listeners)
{
    int sig = 0;
    for (;;) {
        sigwait(&waitFor, &sig);
        if (sig != SIGUSR2)
            return sig;
        for (const auto& listener : listeners)
            if (!listener->restart())
                std::cerr << "meter-sim: could not listen again on port " << listener->port() << '\n';
        std::cerr << "meter-sim: TCP listeners restarted\n";
    }
}

/// What the meters received, on standard error.
void printSummary(const SimCommandLine& options, const PtyBusServer& server)
{
    std::istringstream summary(server.requestStats().summary(
        options.bus.turnaroundMs, options.bus.pacing,
        std::chrono::duration<double, std::milli>(meter::protocol::lineTime(options.bus.baud, 8 + 75)).count()));
    for (std::string line; std::getline(summary, line);)
        std::cerr << "meter-sim: " << line << '\n';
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&waitFor, sig);
    pthread_sigmask(SIG_BLOCK, &waitFor, nullptr);

    PtyBusServer server(options.bus);
    if (options.textMode)
        for (int address : options.bus.addresses)
            server.setRegister(address, SimulatedMeter::kOutputModeRegister, SimulatedMeter::kTextMode);
    // Runs on the serving thread: tell the main thread, which is in sigwait().
    server.setHangUpHandler([] { kill(getpid(), SIGUSR1); });
    std::FILE* requestLog = nullptr;
    if (!openRequestLog(options, server, requestLog))
        return 1;

    std::string error;
    if (!server.start(&error)) {
        std::cerr << "meter-sim: " << error << '\n';
        return 1;
    }
    Listeners listeners;
    if (!startListeners(options, server, listeners))
        return 1;
    const std::string device = server.devicePath();
    if (!options.linkPath.empty() && !makeLink(device, options.linkPath, error)) {
        std::cerr << "meter-sim: " << error << '\n';
        return 1;
    }
    std::printf("%s\n", device.c_str());
    std::fflush(stdout);
    std::cerr << "meter-sim: " << describe(options.bus) << " on " << device
              << (options.linkPath.empty() ? "" : " (" + options.linkPath + ")") << '\n';

    const int sig = waitForEnd(waitFor, listeners);
    listeners.clear();
    server.stop();
    if (requestLog)
        std::fclose(requestLog);
    printSummary(options, server);
    if (!options.linkPath.empty())
        removeLink(device, options.linkPath);
    if (sig == SIGUSR1)
        std::cerr << "meter-sim: line hung up after " << server.repliesSent() << " replies\n";
    return 0;
}
