#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "recording/reading.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "traffic/traffic_monitor.h"

namespace meter::operation {


/// What a program makes of a bus it only listens to, where another master
/// asks and the meters answer: the register values each good exchange tells
/// go to the table (those registers only), the values of the answering
/// meter's panel that the exchange covers go to its panel, and a reply for
/// all 35 registers becomes a Reading for the trend, the recording and the
/// outputs. A reply for part of them is never a Reading: a recorded row is
/// always a whole reading of registers 0..34.
///
/// RTU frames carry no master's identity, so all there is to say of the
/// other master is how many requests it sent and to whom the last went.
class ListenSession {
public:
    struct Sinks {
        /// Registers from `first` on, of the meter at `address`.
        std::function<void(int address, int first, std::span<const std::uint16_t> values)> registers;
        /// The panel of `address` (1..3), with the values the exchange
        /// covered new and the rest as they were shown.
        std::function<void(int address, const registers::PanelValues& values)> panel;
        std::function<void(const recording::Reading& reading)> reading;
    };

    explicit ListenSession(Sinks sinks);

    /// Every frame the monitor logs: the requests among them are counted.
    void onFrame(const traffic::TrafficFrame& frame);
    /// Every good exchange; `unixMs` and `steadyMs` date a Reading made of it.
    void onExchange(const traffic::Exchange& exchange, std::int64_t unixMs, std::int64_t steadyMs);

    std::uint64_t requestsSeen() const { return m_requestsSeen; }
    /// The address the last request went to; -1 before the first.
    int lastAddress() const { return m_lastAddress; }

private:
    /// What one panel's meter has told so far, decoded as the table is (the
    /// panels' units are the same in every language).
    struct Meter {
        registers::RegisterCatalogue catalogue = registers::RegisterCatalogue::defaults();
        registers::MemoryTable table;
        registers::RegisterDecoder decoder{catalogue, table};
        registers::PanelValues shown;
    };

    void showPanel(int address, int first, std::size_t count);

    Sinks m_sinks;
    std::array<std::unique_ptr<Meter>, registers::ChannelPanels::kChannels> m_meters;
    std::uint64_t m_requestsSeen = 0;
    int m_lastAddress = -1;
};

} // namespace meter::operation
