// mbpoll_cycle: the peer's side of the comparison. Runs Debian's mbpoll on a
// device, reading the same 35 holding registers from slave 1 at 9600 8N1 as
// the console does, polling as fast as mbpoll allows, and prints one JSON line
// with the figures that apply to it.
//
// mbpoll's output goes to a pipe with its normal (block) buffering: making it
// line-buffered would add some forty writes a read to its cost. So the cycle
// is timed from the blocks: a block that ends inside the register values of
// read n left mbpoll right after reply n arrived, and the mean cycle is the
// time between the first and the last such block over the reads between them.
// Its CPU time is read from /proc/PID/task/*/schedstat at the same moments, so start-
// up and shut-down are not counted. Single cycles are not visible this way,
// and neither is a reply-to-screen latency.
//
//   mbpoll_cycle --device PATH [--reads N] [--address A] [--mbpoll PROGRAM]

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_output.h"
#include "cycle_stats.h"

namespace {

/// mbpoll sleeps at least this long after every read: its -l may not go lower.
constexpr int kMbpollMinPollMs = 10;
/// mbpoll's output comes in blocks of about ten reads; far longer without any
/// means it is stuck.
constexpr int kSilenceLimitMs = 10'000;

struct Options {
    std::string device;
    std::string mbpoll = "mbpoll";
    int reads = 300;
    int address = 1;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--device" && hasValue)
            options.device = argv[++i];
        else if (arg == "--mbpoll" && hasValue)
            options.mbpoll = argv[++i];
        else if (arg == "--reads" && hasValue)
            options.reads = std::atoi(argv[++i]);
        else if (arg == "--address" && hasValue)
            options.address = std::atoi(argv[++i]);
        else
            return std::nullopt;
    }
    if (options.device.empty() || options.reads < 2)
        return std::nullopt;
    return options;
}

struct Sample {
    double atMs;
    long reads;
    double cpuMs;
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: mbpoll_cycle --device PATH [--reads N] [--address A] [--mbpoll PROGRAM]\n";
        return 2;
    }

    const std::string address = std::to_string(options->address);
    const std::string pollMs = std::to_string(kMbpollMinPollMs);
    // Reference 1 is register 0x0000; 35 registers as one function-03 read.
    int output = -1;
    std::string error;
    const pid_t child = bench::startReading({options->mbpoll, "-m", "rtu", "-b", "9600", "-d", "8", "-s", "1", "-P",
                                             "none", "-a", address, "-t", "4", "-r", "1", "-c", "35", "-l", pollMs,
                                             "-o", "1", options->device},
                                            true, &output, &error);
    if (child < 0) {
        std::cerr << "mbpoll_cycle: " << error << '\n';
        return 1;
    }

    long polls = 0;     // "-- Polling slave" lines: reads started
    long completed = 0; // reads whose 35 values were printed
    long failed = 0;
    std::vector<Sample> samples;
    std::string pending; // the unfinished last line
    bool stopping = false;
    char buffer[8192];
    bool stuck = false;
    for (std::size_t n; (n = bench::readChunk(output, child, buffer, sizeof buffer, kSilenceLimitMs, &stuck)) > 0;) {
        if (stuck && !stopping) {
            std::cerr << "mbpoll_cycle: mbpoll printed nothing for " << kSilenceLimitMs / 1000 << " s\n";
            stopping = true;
        }
        const double now = bench::monotonicMs();
        pending.append(buffer, n);
        std::size_t from = 0;
        for (std::size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1) {
            const std::string line = pending.substr(from, nl - from);
            if (line.rfind("-- Polling slave", 0) == 0)
                ++polls;
            else if (line.rfind("[35]:", 0) == 0)
                ++completed;
            else if (line.find("failed") != std::string::npos)
                ++failed;
        }
        pending.erase(0, from);
        // Cut inside the values of the read in progress: that read's reply has
        // just arrived, so `polls` reads are done at `now`.
        const bool cutInValues = !pending.empty() ? pending[0] == '[' : false;
        if (cutInValues && !stopping && polls > completed)
            samples.push_back({now, polls, bench::taskCpuMs(child)});
        if (!stopping && samples.size() >= 2 && samples.back().reads - samples.front().reads >= options->reads) {
            stopping = true;
            kill(child, SIGINT);
        }
    }
    close(output);

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }

    if (samples.size() < 2) {
        std::cerr << "mbpoll_cycle: mbpoll finished " << completed << " reads, too few to time (" << failed
                  << " failed)\n";
        return 1;
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const long reads = last.reads - first.reads;
    const double cycleMean = (last.atMs - first.atMs) / static_cast<double>(reads);

    bench::JsonLine json;
    json.text("tool", "mbpoll")
        .integer("reads", reads)
        .integer("failed", failed)
        .number("cycle_ms_mean", cycleMean)
        .null("cycle_ms_p99")
        .number("line_min_ms", bench::kLineMinMs)
        .number("ratio", cycleMean / bench::kLineMinMs)
        .null("latency_ms_p50")
        .null("latency_ms_p99")
        .number("cpu_ms_per_read", (last.cpuMs - first.cpuMs) / static_cast<double>(reads))
        .integer("peak_rss_kib", usage.ru_maxrss)
        .integer("poll_pause_ms", kMbpollMinPollMs)
        .number("cycle_ms_mean_without_pause", cycleMean - kMbpollMinPollMs);
    std::cout << json.str() << std::endl;
    return 0;
}
