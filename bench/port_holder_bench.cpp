// The look through /proc for another process with the port open, made once
// every time a port opens: its cost on this machine's own /proc, for a device
// nobody has open (every descriptor of every readable process is looked at).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "link/device_node.h"
#include "link/link_setup.h"
#include "link/port_holder.h"

namespace {

void BM_PortHolderScan(benchmark::State& state)
{
    const meter::link::SystemRoots roots;
    // A device number no process has open: no character device has major 0.
    const meter::link::DeviceNode nobodys = meter::link::DeviceNode::withNumber(0, 0, roots);
    const long ownPid = QCoreApplication::applicationPid();
    for (auto _ : state)
        benchmark::DoNotOptimize(meter::link::findPortHolder(nobodys, roots, ownPid));
}
BENCHMARK(BM_PortHolderScan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
