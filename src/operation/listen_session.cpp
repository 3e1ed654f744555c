/*
 * Turns traffic overheard on the line into register values, panel values and whole readings, and
 * hands them to whichever sinks are set. onFrame only counts received requests and keeps the last
 * address; onExchange does the decoding, and showPanel then updates what that meter's panel shows.
 * Each meter's state lasts between exchanges, so partial reads by another master add up.
 */
#include "operation/listen_session.h"

#include <algorithm>
#include <vector>

#include "recording/reading_from_frame.h"
#include "traffic/overheard.h"

namespace meter::operation {

using registers::PanelValues;
using registers::RegisterCatalogue;

namespace {

/// The registers each panel value is read from; the decimal word (0x0002)
/// scales the voltage and the current, and so the power.
constexpr int kDecimalWord = 2;
constexpr int kVoltage = 3;
constexpr int kCurrent = 4;
constexpr int kTemperature = 5;
constexpr int kCharge = 7;
constexpr int kEnergy = 8;

} // namespace

ListenSession::ListenSession(Sinks sinks) : m_sinks(std::move(sinks)) {}

void ListenSession::onFrame(const traffic::TrafficFrame& frame)
{
    if (frame.direction != protocol::LineChunk::Direction::Rx || !traffic::isTransmission(frame.verdict))
        return;
    ++m_requestsSeen;
    m_lastAddress = frame.address;
}

void ListenSession::onExchange(const traffic::Exchange& exchange, std::int64_t unixMs, std::int64_t steadyMs)
{
    const std::vector<traffic::RegisterValue> told = traffic::registerValuesOf(exchange);
    if (told.empty())
        return;
    const int address = exchange.reply.address;
    // From here on only the first register number and the values are passed along, so told has to
    // be an ascending run without gaps.
    const int first = told.front().reg;
    std::vector<std::uint16_t> values;
    values.reserve(told.size());
    for (const traffic::RegisterValue& r : told)
        values.push_back(r.value);

    if (m_sinks.registers)
        m_sinks.registers(address, first, values);
    // An address without a panel still reaches the registers and reading sinks.
    if (address >= 1 && address <= registers::ChannelPanels::kChannels) {
        auto& meter = m_meters[static_cast<std::size_t>(address - 1)];
        if (!meter)
            meter = std::make_unique<Meter>();
        // showPanel takes its values from meter.table, so the registers are decoded before it is
        // called.
        meter->decoder.decodeRegisters(first, values);
        showPanel(address, first, values.size());
    }
    if (traffic::isWholeReading(exchange) && m_sinks.reading) {
        std::array<std::uint8_t, 75> frame{};
        // copy_n takes 75 bytes without checking the length, so this relies on the isWholeReading
        // test above.
        std::copy_n(exchange.reply.bytes.begin(), frame.size(), frame.begin());
        m_sinks.reading(recording::readingFromFrame(frame, unixMs, steadyMs));
    }
}

void ListenSession::showPanel(int address, int first, std::size_t count)
{
    Meter& meter = *m_meters[static_cast<std::size_t>(address - 1)];
    const int end = first + static_cast<int>(count);
    // The range excludes its end: two registers from 3 give first 3 and end 5, which covers
    // voltage and current but not temperature.
    const auto covers = [first, end](std::initializer_list<int> regs) {
        return std::ranges::any_of(regs, [first, end](int reg) { return reg >= first && reg < end; });
    };
    if (!covers({kDecimalWord, kVoltage, kCurrent, kTemperature, kCharge, kEnergy}))
        return;
    // These values are worked out from the whole table, whatever this exchange brought. Only those
    // whose registers were in it are copied below; the others keep what was shown before.
    const PanelValues all = registers::panelValuesFrom(meter.table);
    PanelValues& shown = meter.shown;
    if (covers({kDecimalWord, kVoltage}))
        shown.voltage = all.voltage;
    if (covers({kDecimalWord, kCurrent}))
        shown.current = all.current;
    // Either factor changes the product: a read of register 4 alone updates current and power and
    // leaves the voltage.
    if (covers({kDecimalWord, kVoltage, kCurrent}))
        shown.power = all.power;
    if (covers({kCharge}))
        shown.charge = all.charge;
    if (covers({kEnergy}))
        shown.energy = all.energy;
    if (covers({kTemperature}))
        shown.temperature = all.temperature;
    if (m_sinks.panel)
        m_sinks.panel(address, shown);
}

} // namespace meter::operation
