// logger_cycle: meter-log end to end, measured from outside like mbpoll. Runs
// meter-log on a device (or on a meter-sim of its own), reading slave 1 back
// to back (--interval 0), and reads its standard output, one line a reading.
// Prints one JSON line:
//
//   cycle_ms_mean    from one reading line to the next, over the timed reads
//   cpu_ms_per_read  meter-log's CPU time, every thread, user and system, from
//                    /proc/PID/task/*/schedstat at the first and the last timed line,
//                    so its start-up is not counted
//   rss_kib_at_100, rss_kib_at_end
//                    resident memory (VmRSS) after the first 100 timed reads
//                    and after the last: flat means no growth per reading
//   peak_rss_kib     the highest resident memory of the whole run
//
// The first kWarmup readings are not timed (the port opening, the first
// allocations).
//
// With --transport rtu+tcp or tcp the meter-sim of its own serves its meter
// over TCP as well (RTU over TCP, or Modbus TCP) on a free loopback port, and
// meter-log reads it there: the cost of each transport beside the serial line.
//
//   logger_cycle [--device PATH | --no-pacing] [--transport serial|rtu+tcp|tcp] [--reads N] [--logger PROGRAM]
//                [-- MORE-METER-LOG-ARGS]

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_output.h"
#include "cli/argument_cursor.h"
#include "../tests/support/free_port.h"
#include "cycle_stats.h"
#include "sim_process.h"

using namespace meter::cli;

namespace {

constexpr long kWarmup = 20;
constexpr long kRssAfter = 100;
constexpr int kSilenceLimitMs = 10'000;

struct Options {
    std::string device;
    std::string logger = METER_LOG_PROGRAM;
    bool pacing = true;
    std::string transport = "serial";
    long reads = 300;
    std::vector<std::string> extra;
};

std::optional<Options> parse(const std::vector<std::string>& args)
{
    Options options;
    ArgumentCursor cursor(args);
    while (cursor.next()) {
        const std::string& name = cursor.name();
        if (name == "--no-pacing") {
            options.pacing = false;
            continue;
        }
        if (name == "--") {
            options.extra = cursor.takeRest();
            break;
        }
        const std::optional<std::string> value = cursor.value();
        if (!value)
            return std::nullopt;
        if (name == "--device")
            options.device = *value;
        else if (name == "--logger")
            options.logger = *value;
        else if (name == "--transport" && (*value == "serial" || *value == "rtu+tcp" || *value == "tcp"))
            options.transport = *value;
        else if (const std::optional<long> n = numberInRange(*value, kRssAfter + 1, 100'000'000L); name == "--reads" && n)
            options.reads = *n;
        else
            return std::nullopt;
    }
    return options;
}

long rssKibOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse({argv + 1, argv + argc});
    if (!options) {
        std::cerr << "usage: logger_cycle [--device PATH | --no-pacing] [--transport serial|rtu+tcp|tcp] "
                     "[--reads N (>100)] [--logger PROGRAM] [-- MORE-METER-LOG-ARGS]\n";
        return 2;
    }

    std::unique_ptr<SimProcess> sim;
    std::string device = options->device;
    if (device.empty()) {
        std::vector<std::string> simArgs{"--meters", "1"};
        if (!options->pacing)
            simArgs.push_back("--no-pacing");
        const int port = options->transport == "serial" ? 0 : freeLoopbackPort();
        if (port > 0) {
            simArgs.push_back(options->transport == "tcp" ? "--tcp" : "--rtu-over-tcp");
            simArgs.push_back(std::to_string(port));
        }
        sim = std::make_unique<SimProcess>(METER_SIM_PROGRAM, simArgs);
        device = sim->devicePath();
        if (device.empty()) {
            std::cerr << "logger_cycle: " << sim->error() << '\n';
            return 1;
        }
        if (port > 0)
            device = options->transport + "://127.0.0.1:" + std::to_string(port);
    }

    std::vector<std::string> args{options->logger, "--port", device, "--address", "1", "--interval", "0"};
    args.insert(args.end(), options->extra.begin(), options->extra.end());
    int output = -1;
    std::string error;
    const pid_t child = bench::startReading(args, false, &output, &error);
    if (child < 0) {
        std::cerr << "logger_cycle: " << error << '\n';
        return 1;
    }

    long lines = 0; // reading lines, the header not counted
    bool header = true;
    double firstMs = 0, firstCpu = 0, lastMs = 0, lastCpu = 0;
    long rssAt100 = -1, rssAtEnd = -1;
    const long end = kWarmup + options->reads;
    char buffer[8192];
    bool stopping = false;
    bool stuck = false;
    for (std::size_t n; (n = bench::readChunk(output, child, buffer, sizeof buffer, kSilenceLimitMs, &stuck)) > 0;) {
        if (stuck && !stopping) {
            std::cerr << "logger_cycle: meter-log printed nothing for " << kSilenceLimitMs / 1000 << " s\n";
            stopping = true;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n')
                continue;
            if (header) {
                header = false;
                continue;
            }
            ++lines;
            if (stopping)
                continue;
            if (lines == kWarmup) {
                firstMs = bench::monotonicMs();
                firstCpu = bench::taskCpuMs(child);
            } else if (lines == kWarmup + kRssAfter) {
                rssAt100 = rssKibOf(child);
            } else if (lines == end) {
                lastMs = bench::monotonicMs();
                lastCpu = bench::taskCpuMs(child);
                rssAtEnd = rssKibOf(child);
                stopping = true;
                kill(child, SIGTERM);
            }
        }
    }
    close(output);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (lines < end) {
        std::cerr << "logger_cycle: meter-log wrote " << lines << " readings, fewer than " << end << '\n';
        return 1;
    }
    const double reads = static_cast<double>(options->reads);
    bench::JsonLine json;
    json.text("tool", "meter-log")
        .integer("reads", options->reads)
        .text("pacing", options->pacing ? "on" : "off")
        .number("cycle_ms_mean", (lastMs - firstMs) / reads)
        .number("cpu_ms_per_read", (lastCpu - firstCpu) / reads)
        .integer("rss_kib_at_100", rssAt100)
        .integer("rss_kib_at_end", rssAtEnd)
        .integer("peak_rss_kib", usage.ru_maxrss)
        .integer("exit_status", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::cout << json.str() << std::endl;
    return 0;
}
