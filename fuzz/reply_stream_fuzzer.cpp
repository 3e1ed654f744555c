// Arbitrary bytes from the line, with read requests, abandoned frames and edit
// gates in between, through the reply assembler, its frame check, the decoder
// and the channel panels into an in-memory table, as the console wires them.
//
// Input: the bytes as they arrive on the line. kEscape followed by one byte is
// a step of the console instead (see applyStep); kEscape kEscape is the byte
// itself. So a captured stream with no kEscape in it is already an input.
//
// Checked after every step: the console's table and panels change only when a
// frame whose CRC is valid has been counted, and then equal those of a shadow
// decoder fed that frame by this target's own counting; the assembler's count,
// text, gate and frame counters match the same count; every decoded row matches
// the texts worked out here from the frame's bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "protocol/reply_assembler.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

using namespace meter::protocol;
using namespace meter::registers;

namespace {

constexpr std::uint8_t kEscape = 0xF5;
constexpr int kFrameLength = ReplyAssembler::kFrameLength;
constexpr int kRows = RegisterCatalogue::kEntries;
using Frame = std::array<std::uint8_t, kFrameLength>;

// Written apart from crc16(): a table-driven form of the same checksum.
std::uint16_t referenceCrc(const std::uint8_t* bytes, std::size_t size)
{
    static constexpr auto kTable = [] {
        std::array<std::uint16_t, 256> table{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
            table[i] = static_cast<std::uint16_t>(c);
        }
        return table;
    }();
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFu];
    return static_cast<std::uint16_t>(crc);
}

bool referenceValid(const Frame& frame)
{
    const std::uint16_t crc = referenceCrc(frame.data(), kFrameLength - 2);
    return frame[1] == 0x03 && frame[2] == 70 && frame[73] == (crc & 0xFF) && frame[74] == (crc >> 8);
}

std::string hexByte(unsigned b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// The five texts row d must show after decoding `frame`, worked out from the
// register's meaning rather than through the decoder's steps.
std::array<std::string, 5> expectedRow(const Frame& frame, int d, const RegisterCatalogue& design)
{
    const unsigned hi = frame[static_cast<std::size_t>(3 + 2 * d)];
    const unsigned lo = frame[static_cast<std::size_t>(4 + 2 * d)];
    const unsigned raw = hi * 256 + lo;
    const unsigned decimalWordHigh = frame[7];
    const unsigned decimalWordLow = frame[8];
    const int b = d + 1;

    char caption[8];
    std::snprintf(caption, sizeof caption, "%05u", raw);
    std::string value = caption;
    std::string prefix;
    unsigned number = raw;
    int decimals = std::stoi(design.decimalsOf(b));

    switch (d) {
    case 3:
        decimals = static_cast<int>(decimalWordHigh % 16);
        break;
    case 4:
        decimals = static_cast<int>(decimalWordLow > 15 ? decimalWordLow - 16 : decimalWordLow);
        if (decimalWordLow > 15)
            prefix = "-";
        break;
    case 5:
    case 6:
        if (raw > 4095) {
            number = raw - 4096;
            value = std::to_string(number);
            prefix = "-";
        } else {
            prefix = "+";
        }
        break;
    case 20:
    case 21:
        value = std::to_string(raw / 60) + "分" + std::to_string(raw % 60);
        break;
    case 24:
        prefix = "75mV";
        break;
    case 25:
        number = raw > 100 ? raw - 100 : 100 - raw;
        value = std::to_string(number);
        prefix = raw > 100 ? "+" : "-";
        break;
    case 26:
        prefix = "1A+";
        break;
    case 30:
        decimals = static_cast<int>(decimalWordHigh / 16);
        break;
    default:
        break;
    }

    std::array<std::string, 5> row;
    row[0] = caption;
    if (decimals == 0)
        row[1] = prefix + value + design.unitOf(b);
    else if (decimals <= 3)
        row[1] = prefix + scaled(number, decimals) + design.unitOf(b);
    row[2] = hexByte(hi) + " " + hexByte(lo);
    char address[8];
    std::snprintf(address, sizeof address, "0x%04X", static_cast<unsigned>(d));
    row[3] = address;
    row[4] = design.remarkOf(b);
    return row;
}

// Each input starts from a copy of the catalogue as the window loads it.
const RegisterCatalogue& designCatalogue()
{
    return RegisterCatalogue::defaults();
}

// A panel shows the table's voltage, current, charge, energy and temperature
// cells, and the power worked out from the voltage and current as shown.
PanelValues expectedPanel(const MemoryTable& table)
{
    const auto number = [&](int row) {
        std::string text = table.cellText(row, 1);
        if (!text.empty())
            text.pop_back(); // the unit, "V" or "A"
        return std::strtod(text.c_str(), nullptr);
    };
    PanelValues values;
    values.voltage = table.cellText(3, 1);
    values.current = table.cellText(4, 1);
    values.power = toFixedText(number(3) * number(4), 3) + "W";
    values.charge = table.cellText(7, 1);
    values.energy = table.cellText(8, 1);
    values.temperature = table.cellText(5, 1);
    return values;
}

struct RecordingPanel final : ChannelPanel {
    void showValues(const PanelValues& values) override
    {
        shown = values;
        ++changes;
    }
    std::optional<PanelValues> shown;
    std::uint64_t changes = 0;
};

// A MemoryTable that counts every change made to it, so a change at the wrong
// moment is seen at the byte that made it.
class WatchedTable final : public RegisterTable {
public:
    int rowCount() const override { return m_table.rowCount(); }
    void deleteRow(int row) override
    {
        ++m_changes;
        m_table.deleteRow(row);
    }
    void insertRow(int row, const std::string& caption) override
    {
        ++m_changes;
        m_table.insertRow(row, caption);
    }
    void setCellText(int row, int column, const std::string& text) override
    {
        ++m_changes;
        m_table.setCellText(row, column, text);
    }
    std::string cellText(int row, int column) const override { return m_table.cellText(row, column); }

    const MemoryTable& contents() const { return m_table; }
    std::uint64_t changes() const { return m_changes; }

private:
    MemoryTable m_table;
    std::uint64_t m_changes = 0;
};

// The objects the console wires together for a read, with its frame consumer.
struct ConsoleChain {
    ConsoleChain()
    {
        for (int channel = 1; channel <= ChannelPanels::kChannels; ++channel)
            panels.attach(channel, &views[static_cast<std::size_t>(channel - 1)]);
        assembler.setByteListener([this] { ++bytesHeard; });
        assembler.setFrameConsumer([this](const TextList& pieces) {
            decoder.decodeReply(pieces);
            panels.updateChannelPanel(textToInt(pieces[0]), table);
        });
    }

    std::uint64_t changes() const
    {
        std::uint64_t n = table.changes();
        for (const RecordingPanel& view : views)
            n += view.changes;
        return n;
    }

    RegisterCatalogue catalogue = designCatalogue();
    WatchedTable table;
    RegisterDecoder decoder{catalogue, table};
    ChannelPanels panels;
    std::array<RecordingPanel, ChannelPanels::kChannels> views;
    ReplyAssembler assembler;
    std::uint64_t bytesHeard = 0;
};

// What the chain must show, kept by counting the bytes here.
struct Shadow {
    void onByte(std::uint8_t byte)
    {
        ++bytesFed;
        if (gate)
            return;
        frame[static_cast<std::size_t>(count)] = byte;
        replyText += std::to_string(byte);
        if (++count < kFrameLength) {
            replyText += ',';
            return;
        }
        clearFrame();
        const bool valid = referenceValid(frame);
        FUZZ_REQUIRE(valid == ReplyAssembler::isValidReply(frame));
        if (!valid) {
            ++rejected;
            return;
        }
        ++accepted;
        decode();
    }

    // Its own decoder and catalogue: the decimals the decoder writes back into
    // entries 4, 5 and 31 stay between replies here exactly as in the chain.
    void decode()
    {
        TextList pieces;
        for (std::uint8_t b : frame)
            pieces.push_back(std::to_string(b));
        decoder.decodeReply(pieces);

        FUZZ_REQUIRE(table.rowCount() == kRows);
        for (int d = 0; d < kRows; ++d) {
            const auto row = expectedRow(frame, d, design);
            for (int column = 0; column < MemoryTable::kColumns; ++column)
                FUZZ_REQUIRE(table.cellText(d, column) == row[static_cast<std::size_t>(column)]);
        }
        const PanelValues values = expectedPanel(table);
        FUZZ_REQUIRE(panelValuesFrom(table) == values);
        const int address = frame[0];
        if (address >= 1 && address <= ChannelPanels::kChannels)
            panels[static_cast<std::size_t>(address - 1)] = values;
    }

    void clearFrame()
    {
        count = 0;
        replyText.clear();
    }

    RegisterCatalogue catalogue = designCatalogue();
    const RegisterCatalogue& design = designCatalogue(); // the design-time decimals
    MemoryTable table;
    RegisterDecoder decoder{catalogue, table};
    std::array<std::optional<PanelValues>, ChannelPanels::kChannels> panels;
    Frame frame{};
    int count = 0;
    std::string replyText; // the counted bytes, each followed by ','
    bool gate = false;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t bytesFed = 0;
};

void feed(ConsoleChain& chain, Shadow& shadow, std::uint8_t byte)
{
    chain.assembler.onByteReceived(byte);
    shadow.onByte(byte);
}

// One console step other than a received byte.
void applyStep(ConsoleChain& chain, Shadow& shadow, std::uint8_t step)
{
    ReplyAssembler& assembler = chain.assembler;
    switch (step % 6) {
    case 0: // a read: clear the reply state, open the gate
        assembler.resetForRequest();
        shadow.clearFrame();
        shadow.gate = false;
        break;
    case 1: // the mode command
        assembler.abandonFrame();
        shadow.clearFrame();
        break;
    case 2:
        assembler.setEditingGate(true);
        shadow.gate = true;
        break;
    case 3:
        assembler.setEditingGate(false);
        shadow.gate = false;
        break;
    case 4: // a whole read as the poller runs it: reset, send, abandon
        assembler.resetForRequest();
        assembler.abandonFrame();
        shadow.clearFrame();
        shadow.gate = false;
        break;
    default: // an edit begins: the frame in progress is dropped, the gate closes
        assembler.abandonFrame();
        assembler.setEditingGate(true);
        shadow.clearFrame();
        shadow.gate = true;
        break;
    }
}

void requireSameState(const ConsoleChain& chain, const Shadow& shadow)
{
    const ReplyAssembler& assembler = chain.assembler;
    FUZZ_REQUIRE(assembler.replyCount() == shadow.count);
    FUZZ_REQUIRE(assembler.editingGate() == shadow.gate);
    FUZZ_REQUIRE(!assembler.frameComplete());
    FUZZ_REQUIRE(assembler.replyText() == shadow.replyText);
    FUZZ_REQUIRE(assembler.framesAccepted() == shadow.accepted);
    FUZZ_REQUIRE(assembler.framesRejected() == shadow.rejected);
    FUZZ_REQUIRE(chain.bytesHeard == shadow.bytesFed);
}

void requireSameView(const ConsoleChain& chain, const Shadow& shadow)
{
    FUZZ_REQUIRE(chain.table.contents() == shadow.table);
    for (std::size_t i = 0; i < shadow.panels.size(); ++i)
        FUZZ_REQUIRE(chain.views[i].shown == shadow.panels[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ConsoleChain chain;
    Shadow shadow;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t acceptedBefore = shadow.accepted;
        const std::uint64_t changesBefore = chain.changes();
        if (data[i] != kEscape) {
            feed(chain, shadow, data[i]);
        } else if (i + 1 < size) {
            ++i;
            if (data[i] == kEscape)
                feed(chain, shadow, kEscape);
            else
                applyStep(chain, shadow, data[i]);
        }
        requireSameState(chain, shadow);
        // Table and panels change only with an accepted frame, and then to
        // what the shadow decoded.
        if (shadow.accepted == acceptedBefore)
            FUZZ_REQUIRE(chain.changes() == changesBefore);
        else
            requireSameView(chain, shadow);
    }
    requireSameView(chain, shadow);
    return 0;
}
