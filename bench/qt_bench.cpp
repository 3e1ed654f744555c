// The byte-to-screen path into the real widgets: one 75-byte reply through
// the assembler, the reply check and the decoder into the Qt register table,
// and the panel update into the panel's fields; then the same including the
// work the event loop does for it afterwards (the table's deferred layout and
// the repaint). Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "qt_bench_main.h"
#include "console/channel_panel_view.h"
#include "protocol/reply_assembler.h"
#include "console/register_table_view.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/text_conversions.h"

using namespace meter::console;
using namespace meter::protocol;
using namespace meter::registers;

namespace {

/// The table and the three panels, placed as in the main window, behind the
/// same assembler and decoder wiring as the window's.
class QtPath {
public:
    QtPath()
    {
        m_host.setFixedSize(698, 541);
        constexpr int kPanelLefts[] = {6, 233, 465};
        for (int channel = 1; channel <= ChannelPanels::kChannels; ++channel) {
            auto* view = new ChannelPanelView(channel, &m_host);
            view->setGeometry(kPanelLefts[channel - 1], 40, 220, 200);
            m_panels.attach(channel, view);
            m_views.push_back(view);
        }
        m_tableView = new RegisterTableView(&m_host);
        m_tableView->setGeometry(1, 251, 687, 253);
        m_table = std::make_unique<QtRegisterTable>(*m_tableView);
        m_decoder = std::make_unique<RegisterDecoder>(m_catalogue, *m_table);
        m_catalogue.loadDefaults();
        m_assembler.setFrameConsumer([this](const std::vector<std::string>& pieces) {
            m_decoder->decodeReply(pieces);
            m_panels.updateChannelPanel(textToInt(pieces[0]), *m_table);
        });
        m_host.show();
        feedFrame(); // every later decode finds 35 rows
        QCoreApplication::processEvents();
    }

    /// The next of a cycle of live replies, byte by byte.
    void feedFrame()
    {
        for (std::uint8_t byte : m_frames[m_next])
            m_assembler.onByteReceived(byte);
        m_next = (m_next + 1) % m_frames.size();
    }

    bool reachedScreen() const
    {
        return m_tableView->rowCount() == kRegisterCount &&
               !m_tableView->cellText(3, 1).isEmpty() && m_views[0]->field(0)->text() == m_tableView->cellText(3, 1);
    }

private:
    QWidget m_host;
    std::vector<ChannelPanelView*> m_views;
    RegisterTableView* m_tableView = nullptr;
    RegisterCatalogue m_catalogue;
    ChannelPanels m_panels;
    std::unique_ptr<QtRegisterTable> m_table;
    std::unique_ptr<RegisterDecoder> m_decoder;
    ReplyAssembler m_assembler;
    std::vector<std::vector<std::uint8_t>> m_frames = liveReplies(1, 16);
    std::size_t m_next = 0;
};

// What runs inside the byte-received handler of the 75th byte.
void BM_FrameToQtTable(benchmark::State& state)
{
    QtPath path;
    for (auto _ : state)
        path.feedFrame();
    if (!path.reachedScreen())
        state.SkipWithError("the frame did not reach the table and the panel");
    // Deferred work is left for the event loop, outside the timing.
    QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToQtTable);

// The same plus what the event loop then does for it: the table's deferred
// layout and the repaint of what changed. The loop here stands in for the
// application's own.
void BM_FrameToQtTableAndPaint(benchmark::State& state)
{
    QtPath path;
    for (auto _ : state) {
        path.feedFrame();
        QCoreApplication::processEvents();
    }
    if (!path.reachedScreen())
        state.SkipWithError("the frame did not reach the table and the panel");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToQtTableAndPaint);

} // namespace

int main(int argc, char** argv)
{
    return bench::runQtBenchmarks(argc, argv);
}
