// The byte-to-screen path without Qt: one received byte through the reply
// assembler, and one whole 75-byte reply through the assembler, the reply
// check, the decoder and the panel update into the in-memory table. The
// components are timed on their own as well, to show where a frame's time goes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "protocol/reply_assembler.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

using namespace meter::protocol;
using namespace meter::registers;

namespace {

constexpr int kAddress = 1;

class RecordingPanel final : public ChannelPanel {
public:
    void showValues(const PanelValues& values) override
    {
        m_values = values;
        ++m_updates;
    }
    const PanelValues& values() const { return m_values; }
    std::uint64_t updates() const { return m_updates; }

private:
    PanelValues m_values;
    std::uint64_t m_updates = 0;
};

/// The objects the console wires behind its serial link, without the window.
struct CorePath {
    CorePath()
    {
        catalogue.loadDefaults();
        panels.attach(1, &panel);
        assembler.setByteListener([this] { ++bytesSeen; });
        assembler.setFrameConsumer([this](const std::vector<std::string>& pieces) {
            decoder.decodeReply(pieces);
            panels.updateChannelPanel(textToInt(pieces[0]), table);
        });
        // The table as every decode after the first finds it: 35 rows.
        for (std::uint8_t byte : frame)
            assembler.onByteReceived(byte);
    }

    RegisterCatalogue catalogue;
    MemoryTable table;
    RecordingPanel panel;
    ChannelPanels panels;
    RegisterDecoder decoder{catalogue, table};
    ReplyAssembler assembler;
    std::vector<std::uint8_t> frame = typicalReply(kAddress);
    std::uint64_t bytesSeen = 0;
};

// A stream of back-to-back valid replies: 74 of every 75 bytes only append,
// the 75th also checks, decodes and fills the panel.
void BM_ByteReceived(benchmark::State& state)
{
    CorePath path;
    std::size_t at = 0;
    for (auto _ : state) {
        path.assembler.onByteReceived(path.frame[at]);
        if (++at == path.frame.size())
            at = 0;
    }
    benchmark::DoNotOptimize(path.bytesSeen);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames"] = static_cast<double>(path.assembler.framesAccepted());
}
BENCHMARK(BM_ByteReceived);

// A byte that does not complete a frame: what every one of the first 74 costs.
void BM_ByteReceivedMidFrame(benchmark::State& state)
{
    CorePath path;
    std::size_t at = 0;
    for (auto _ : state) {
        path.assembler.onByteReceived(path.frame[at]);
        if (++at == path.frame.size() - 1) {
            at = 0;
            path.assembler.resetForRequest();
        }
    }
    benchmark::DoNotOptimize(path.bytesSeen);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ByteReceivedMidFrame);

// One complete reply, byte by byte, as the serial link delivers it.
void BM_FrameToMemoryTable(benchmark::State& state)
{
    CorePath path;
    for (auto _ : state) {
        for (std::uint8_t byte : path.frame)
            path.assembler.onByteReceived(byte);
    }
    if (path.panel.updates() == 0 || path.table.rowCount() != kRegisterCount)
        state.SkipWithError("the frames did not reach the table and the panel");
    benchmark::DoNotOptimize(path.panel.values());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToMemoryTable);

void BM_ReplyCheck(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = typicalReply(kAddress);
    std::array<std::uint8_t, ReplyAssembler::kFrameLength> frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(ReplyAssembler::isValidReply(frame));
    }
}
BENCHMARK(BM_ReplyCheck);

void BM_DecodeReply(benchmark::State& state)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    MemoryTable table;
    RegisterDecoder decoder(catalogue, table);
    TextList pieces;
    for (std::uint8_t byte : typicalReply(kAddress))
        pieces.push_back(std::to_string(byte));
    decoder.decodeReply(pieces);
    for (auto _ : state) {
        decoder.decodeReply(pieces);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(table.cellText(3, 1));
}
BENCHMARK(BM_DecodeReply);

void BM_PanelValuesFrom(benchmark::State& state)
{
    CorePath path;
    for (auto _ : state)
        benchmark::DoNotOptimize(panelValuesFrom(path.table));
}
BENCHMARK(BM_PanelValuesFrom);

} // namespace

BENCHMARK_MAIN();
