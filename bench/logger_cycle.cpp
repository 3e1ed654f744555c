// logger_cycle: meter-log end to end, measured from outside like mbpoll. Runs
// meter-log on a device (or on a meter-sim of its own), reading slave 1 back
// to back (--interval 0), and reads its standard output, one line a reading.
// Prints one JSON line:
//
//   cycle_ms_mean    from one reading line to the next, over the timed reads
//   cpu_ms_per_read  meter-log's CPU time, every thread, user and system, from
//                    /proc/PID/schedstat at the first and the last timed line,
//                    so its start-up is not counted
//   rss_kib_at_100, rss_kib_at_end
//                    resident memory (VmRSS) after the first 100 timed reads
//                    and after the last: flat means no growth per reading
//   peak_rss_kib     the highest resident memory of the whole run
//
// The first kWarmup readings are not timed (the port opening, the first
// allocations).
//
//   logger_cycle [--device PATH | --no-pacing] [--reads N] [--logger PROGRAM] [-- MORE-METER-LOG-ARGS]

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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cycle_stats.h"
#include "sim_process.h"

extern char** environ;

namespace {

constexpr long kWarmup = 20;
constexpr long kRssAfter = 100;
constexpr int kSilenceLimitMs = 10'000;

struct Options {
    std::string device;
    std::string logger = METER_LOG_PROGRAM;
    bool pacing = true;
    long reads = 300;
    std::vector<std::string> extra;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--device" && hasValue)
            options.device = argv[++i];
        else if (arg == "--logger" && hasValue)
            options.logger = argv[++i];
        else if (arg == "--reads" && hasValue)
            options.reads = std::atol(argv[++i]);
        else if (arg == "--no-pacing")
            options.pacing = false;
        else if (arg == "--") {
            options.extra.assign(argv + i + 1, argv + argc);
            break;
        } else
            return std::nullopt;
    }
    if (options.reads < kRssAfter + 1)
        return std::nullopt;
    return options;
}

double cpuMsOf(pid_t pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns / 1e6;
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
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: logger_cycle [--device PATH | --no-pacing] [--reads N (>100)] [--logger PROGRAM] "
                     "[-- MORE-METER-LOG-ARGS]\n";
        return 2;
    }

    std::unique_ptr<SimProcess> sim;
    std::string device = options->device;
    if (device.empty()) {
        std::vector<std::string> simArgs{"--meters", "1"};
        if (!options->pacing)
            simArgs.push_back("--no-pacing");
        sim = std::make_unique<SimProcess>(METER_SIM_PROGRAM, simArgs);
        device = sim->devicePath();
        if (device.empty()) {
            std::cerr << "logger_cycle: " << sim->error() << '\n';
            return 1;
        }
    }

    int out[2];
    if (pipe(out) != 0) {
        std::perror("logger_cycle: pipe");
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> args{options->logger, "--port", device, "--address", "1", "--interval", "0"};
    args.insert(args.end(), options->extra.begin(), options->extra.end());
    std::vector<char*> argvOut;
    for (std::string& a : args)
        argvOut.push_back(a.data());
    argvOut.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, options->logger.c_str(), &actions, nullptr, argvOut.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        std::cerr << "logger_cycle: cannot start " << options->logger << ": " << std::strerror(spawned) << '\n';
        return 1;
    }

    long lines = 0; // reading lines, the header not counted
    bool header = true;
    double firstMs = 0, firstCpu = 0, lastMs = 0, lastCpu = 0;
    long rssAt100 = -1, rssAtEnd = -1;
    const long end = kWarmup + options->reads;
    char buffer[8192];
    bool stopping = false;
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, kSilenceLimitMs) == 0) {
            std::cerr << "logger_cycle: meter-log printed nothing for " << kSilenceLimitMs / 1000 << " s\n";
            kill(child, SIGKILL);
            stopping = true;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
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
                firstCpu = cpuMsOf(child);
            } else if (lines == kWarmup + kRssAfter) {
                rssAt100 = rssKibOf(child);
            } else if (lines == end) {
                lastMs = bench::monotonicMs();
                lastCpu = cpuMsOf(child);
                rssAtEnd = rssKibOf(child);
                stopping = true;
                kill(child, SIGTERM);
            }
        }
    }
    close(out[0]);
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
