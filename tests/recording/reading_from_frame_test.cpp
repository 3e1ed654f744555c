#include "recording/reading_from_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reading_frames.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

using namespace meter::recording;
using namespace meter::registers;

namespace {

TEST(ReadingFromFrame, ALiveReplyReadsAsTheMeterShowsIt)
{
    const RegisterWords words = liveWords(2);
    const Reading r = readingFromFrame(frameOf(2, words), 1797923703120, 42);
    EXPECT_EQ(r.unixMs, 1797923703120);
    EXPECT_EQ(r.steadyMs, 42);
    EXPECT_EQ(r.address, 2);
    EXPECT_EQ(r.registers, words);
    EXPECT_EQ(r.voltage, (ScaledValue{12.345, 3}));
    EXPECT_EQ(r.current, (ScaledValue{-1.234, 3}));
    EXPECT_EQ(r.power, (ScaledValue{-15.234, 3})); // -15.23373 as the panel rounds it
    EXPECT_EQ(r.temperature1, (ScaledValue{23.5, 1}));
    EXPECT_EQ(r.temperature2, (ScaledValue{-23.5, 1}));
    EXPECT_EQ(r.charge, (ScaledValue{50.0, 1}));
    EXPECT_EQ(r.energy, (ScaledValue{567.0, 0}));
    EXPECT_EQ(r.percent, (ScaledValue{87.65, 2}));
}

TEST(ReadingFromFrame, DecimalWordDecidesVoltageAndCurrent)
{
    struct Case {
        const char* what;
        std::uint16_t word;
        ScaledValue voltage, current;
    };
    const std::vector<Case> cases = {
        {"2 and 2 decimals", 0x0202, {123.45, 2}, {12.34, 2}},
        {"negative current, no decimals", 0x0010, {12345.0, 0}, {-1234.0, 0}},
        {"decimals the table cannot show", 0x0414, {0.0, -1}, {0.0, -1}},
        {"second voltage's nibble leaves the first alone", 0xF301, {12.345, 3}, {123.4, 1}},
    };
    for (const Case& c : cases) {
        const Reading r = readingFromFrame(frameOf(1, wordsWith({{2, c.word}, {3, 12345}, {4, 1234}})), 0, 0);
        EXPECT_EQ(r.voltage, c.voltage) << c.what;
        EXPECT_EQ(r.current, c.current) << c.what;
    }
    // Unknown voltage and current count as 0, as the panel's empty cells do.
    const Reading blind = readingFromFrame(frameOf(1, wordsWith({{2, 0x0414}, {3, 12345}})), 0, 0);
    EXPECT_EQ(formatScaled(blind.power), "0.000");
}

// The text of column 1 without its unit and without a "+" in front: the number
// the table shows.
std::string numberText(const std::string& cell, const std::string& unit)
{
    std::string t = cell.substr(0, cell.size() - unit.size());
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    return t;
}

int decimalsIn(const std::string& number)
{
    const auto point = number.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
}

// Register words drawn to reach every branch often: a decimal word with small
// nibbles half of the time, temperatures on both sides of the sign bit.
RegisterWords randomWords(std::mt19937& gen)
{
    std::uniform_int_distribution<int> word(0, 0xFFFF);
    std::uniform_int_distribution<int> small(0, 4);
    RegisterWords words{};
    for (auto& w : words)
        w = static_cast<std::uint16_t>(word(gen));
    if (gen() % 2 == 0)
        words[2] = static_cast<std::uint16_t>((small(gen) << 12) | (small(gen) << 8) | ((gen() % 2) << 4) | small(gen));
    for (int d : {5, 6})
        if (gen() % 2 == 0)
            words[static_cast<std::size_t>(d)] = static_cast<std::uint16_t>(word(gen) % 8192);
    return words;
}

TEST(ReadingFromFrame, EveryValueIsTheNumberTheTableAndPanelShow)
{
    // One catalogue and table across all replies, as the console keeps them:
    // the decimals a reply writes into the catalogue must not leak into the next.
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    MemoryTable table;
    RegisterDecoder decoder(catalogue, table);

    struct Row {
        int d;
        const char* unit;
        ScaledValue Reading::*value;
    };
    const std::vector<Row> rows = {
        {3, "V", &Reading::voltage},       {4, "A", &Reading::current},       {5, "℃", &Reading::temperature1},
        {6, "℃", &Reading::temperature2}, {7, "Ah", &Reading::charge},      {8, "Wh", &Reading::energy},
        {11, "%", &Reading::percent},
    };

    std::mt19937 gen(20261222);
    int scaledRows = 0, unknownRows = 0;
    for (int i = 0; i < 5000; ++i) {
        const int address = static_cast<int>(gen() % 256);
        const FrameBytes frame = frameOf(address, randomWords(gen));
        TextList pieces;
        for (std::uint8_t b : frame)
            pieces.push_back(std::to_string(b));
        decoder.decodeReply(pieces);
        const Reading reading = readingFromFrame(frame, i, i);

        ASSERT_EQ(reading.address, address);
        for (const Row& row : rows) {
            const std::string cell = table.cellText(row.d, 1);
            const ScaledValue v = reading.*row.value;
            if (cell.empty()) {
                EXPECT_FALSE(v.known()) << "reply " << i << " row " << row.d;
                ++unknownRows;
                continue;
            }
            const std::string number = numberText(cell, row.unit);
            ASSERT_EQ(v.decimals, decimalsIn(number)) << "reply " << i << " row " << row.d << ": " << cell;
            EXPECT_EQ(v.value, textToNumber(number)) << "reply " << i << " row " << row.d << ": " << cell;
            // Shown with no decimals the table pads the digits ("00567Wh").
            if (v.decimals > 0) {
                EXPECT_EQ(formatScaled(v), number) << "reply " << i << " row " << row.d;
                ++scaledRows;
            }
        }
        EXPECT_EQ(formatScaled(reading.power) + "W", panelValuesFrom(table).power) << "reply " << i;
    }
    // The draw reached both kinds of row often.
    EXPECT_GT(scaledRows, 5000);
    EXPECT_GT(unknownRows, 1000);
}

} // namespace
