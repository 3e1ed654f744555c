// What recording adds per reading, without Qt: a reply's bytes to a Reading,
// the Reading to its CSV row, the row into a file, and the trend history:
// a day of three meters (1 M readings) appended, with the memory it holds,
// and the query a 1920-pixel chart makes of it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>  // getpid: a file name of this run

#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "../measure/process_memory.h"
#include "protocol/reply_frame.h"
#include "recording/csv_format.h"
#include "recording/csv_recorder.h"
#include "recording/reading_from_frame.h"
#include "recording/reading_history.h"

using namespace meter::protocol;
using namespace meter::recording;

using meter::measure::residentKib;

namespace {

using Frame = std::array<std::uint8_t, 75>;

// Replies of a live meter: voltage and current move in every one.
std::vector<Frame> liveFrames(std::size_t n)
{
    std::mt19937 gen(7);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < n; ++i) {
        auto registers = typicalRegisters(1 + static_cast<int>(i % 3));
        registers[3] = static_cast<std::uint16_t>(12000 + gen() % 1000);
        registers[4] = static_cast<std::uint16_t>(1000 + gen() % 500);
        const auto bytes = buildReadReply(registers[0], registers);
        Frame f{};
        std::copy(bytes.begin(), bytes.end(), f.begin());
        frames.push_back(f);
    }
    return frames;
}

void BM_ReadingFromFrame(benchmark::State& state)
{
    const auto frames = liveFrames(64);
    std::size_t i = 0;
    for (auto _ : state) {
        Reading r = readingFromFrame(frames[i++ % frames.size()], 1797923703120, 0);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadingFromFrame);

void BM_CsvRow(benchmark::State& state)
{
    const Reading r = readingFromFrame(liveFrames(1)[0], 1797923703120, 0);
    for (auto _ : state) {
        std::string row = csvRow(r);
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_CsvRow);

// The recording's whole cost per reply: decode, format, one write to the kernel.
void BM_FrameToRecordedRow(benchmark::State& state)
{
    const auto frames = liveFrames(64);
    const auto path = std::filesystem::temp_directory_path() / ("recording-bench-" + std::to_string(getpid()) + ".csv");
    CsvRecorder recorder;
    if (!recorder.start(path.string())) {
        state.SkipWithError(recorder.error().c_str());
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        ++i;
        const Reading r = readingFromFrame(frames[i % frames.size()], 1797923703120 + static_cast<std::int64_t>(i), 0);
        benchmark::DoNotOptimize(recorder.append(r));
    }
    recorder.stop();
    state.counters["rows"] = static_cast<double>(recorder.rowsWritten());
    std::filesystem::remove(path);
}
BENCHMARK(BM_FrameToRecordedRow);

void BM_HistoryAppendOneMillion(benchmark::State& state)
{
    const auto frames = liveFrames(300);
    std::vector<Reading> readings;
    for (const Frame& f : frames)
        readings.push_back(readingFromFrame(f, 0, 0));
    constexpr int kReadings = 1'000'000;
    // The first run's growth: later runs reuse what the allocator kept.
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKib() * 1024;
        ReadingHistory history;
        for (int i = 0; i < kReadings; ++i) {
            Reading r = readings[static_cast<std::size_t>(i) % readings.size()];
            r.unixMs = 1797923703120 + 87LL * i; // a day at the line's full rate
            history.add(r);
        }
        state.counters["history_MiB"] = static_cast<double>(history.memoryBytes()) / (1024.0 * 1024.0);
        growth = std::max(growth, residentKib() * 1024 - before);
        benchmark::DoNotOptimize(history.points());
    }
    state.counters["rss_growth_MiB"] = static_cast<double>(growth) / (1024.0 * 1024.0);
    state.counters["per_reading"] =
        benchmark::Counter(static_cast<double>(kReadings) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HistoryAppendOneMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the chart asks for at each repaint: the whole day, one point a pixel.
void BM_HistoryDayAt1920Points(benchmark::State& state)
{
    const Reading base = readingFromFrame(liveFrames(1)[0], 0, 0);
    ReadingHistory history;
    for (int i = 0; i < 1'000'000; ++i) {
        Reading r = base;
        r.address = 1 + i % 3;
        r.unixMs = 1797923703120 + 87LL * i;
        history.add(r);
    }
    for (auto _ : state) {
        for (int address : {1, 2, 3}) {
            auto points = history.range(address, 0, INT64_MAX, 1920);
            benchmark::DoNotOptimize(points);
        }
    }
}
BENCHMARK(BM_HistoryDayAt1920Points)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
