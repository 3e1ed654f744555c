// The traffic monitor's cost per read. One read is what the link reports for
// it when the meter is paced at 9600 baud: the 8-byte write, the first reply
// byte on its own, the rest in the bursts a resting reader picks up, and the
// silence after it.
//   BM_MonitorRead        the core: frames, verdicts, pairing, counters, log
//   BM_MonitorReadTraced  the same with each frame written to a trace file
//   BM_WindowClosedRead   the console's feed with the traffic window made but
//                         hidden, the event loop run after each read
//   BM_WindowOpenRead     the window shown over a full log of 20,000 frames:
//                         each read is followed by the window's refresh (the
//                         list's sync and scroll, the counters every 2nd time)
//                         and the repaint; the window's 2 Hz timer does that
//                         once for about five reads when they come back to back
//   BM_WindowOpenReadGrowing  the same while the log still grows, so that the
//                         scroll bar's range changes and it repaints too
//   BM_WindowOpenSyncOnly the refresh without the repaint
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "paced_reads.h"
#include "qt_bench_main.h"
#include "settings/settings_store.h"
#include "traffic/trace_file.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_model.h"
#include "traffic_view/traffic_window.h"

using namespace meter::settings;
using namespace meter::traffic;
using namespace meter::traffic_view;
using namespace meter::protocol;

namespace {

using Clock = PacedReads::Clock;

void readInto(PacedReads& reads, TrafficMonitor& monitor)
{
    reads.next([&](const LineChunk& chunk) { monitor.onChunk(chunk); },
               [&](Clock::time_point at) { monitor.advance(at); });
}

void BM_MonitorRead(benchmark::State& state)
{
    TrafficMonitor monitor;
    PacedReads reads;
    for (auto _ : state)
        readInto(reads, monitor);
    if (monitor.counters().total().repliesOk != monitor.counters().total().requests)
        state.SkipWithError("not every read was a good exchange");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonitorRead);

void BM_MonitorReadTraced(benchmark::State& state)
{
    QTemporaryDir dir;
    auto trace = std::make_shared<TraceFile>();
    std::string error;
    if (!trace->open(QDir(dir.path()).filePath(QStringLiteral("trace.txt")).toStdString(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    TrafficFeed feed(trace);
    PacedReads reads;
    for (auto _ : state)
        readInto(reads, feed.monitor());
    if (feed.traceFailures() != 0)
        state.SkipWithError("the trace file refused lines");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonitorReadTraced);

/// The feed and the window as the console has them, the log already full.
class Console {
public:
    explicit Console(int reads = 10'000)
    {
        for (int i = 0; i < reads; ++i)
            readInto(m_reads, m_feed.monitor());
        m_window = std::make_unique<TrafficWindow>(m_feed, m_settings);
        m_window->resize(1000, 600);
    }
    void read() { readInto(m_reads, m_feed.monitor()); }
    TrafficWindow& window() { return *m_window; }
    const TrafficMonitor& monitor() const { return m_feed.monitor(); }

private:
    SettingsStore m_settings;
    TrafficFeed m_feed;
    PacedReads m_reads;
    std::unique_ptr<TrafficWindow> m_window;
};

void BM_WindowClosedRead(benchmark::State& state)
{
    Console console;
    for (auto _ : state) {
        console.read();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowClosedRead);

/// Reads into the shown window, each followed by its refresh and, when
/// `repaint`, by the event loop's repaint; true when the list holds the log.
bool openReads(benchmark::State& state, Console& console, bool repaint)
{
    console.window().show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        console.read();
        console.window().refresh();
        if (repaint)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations());
    return console.window().model().rowCount() == static_cast<int>(console.monitor().log().size());
}

void BM_WindowOpenRead(benchmark::State& state)
{
    Console console;
    if (!openReads(state, console, true) || console.window().model().rowCount() != 20'000)
        state.SkipWithError("the list does not hold the full log");
}
BENCHMARK(BM_WindowOpenRead);

void BM_WindowOpenReadGrowing(benchmark::State& state)
{
    Console console(100);
    if (!openReads(state, console, true))
        state.SkipWithError("the list does not hold the log");
}
BENCHMARK(BM_WindowOpenReadGrowing)->Iterations(2000);

void BM_WindowOpenSyncOnly(benchmark::State& state)
{
    Console console;
    if (!openReads(state, console, false))
        state.SkipWithError("the list does not hold the log");
}
BENCHMARK(BM_WindowOpenSyncOnly);

} // namespace

int main(int argc, char** argv)
{
    return bench::runQtBenchmarks(argc, argv);
}
