// Replies built from arbitrary register words, through the assembler as the
// console wires it: the table and panel from the decoder, the reading from the
// assembler's frame bytes. Checked for each reply: every value the reading
// carries is the number the table's column 1 shows, with the same decimals,
// unknown exactly where the cell is empty; the power is the panel's; the CSV
// row and the JSON line hold those same texts.
//
// Input: 71 bytes a reply, the slave address then the 35 registers high byte
// first; a short last group is padded with zeros.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "protocol/reply_assembler.h"
#include "protocol/reply_frame.h"
#include "recording/csv_format.h"
#include "recording/reading_from_frame.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

using namespace meter::protocol;
using namespace meter::recording;
using namespace meter::registers;

namespace {

constexpr std::size_t kGroup = 71;

struct Row {
    int d;
    const char* unit;
    ScaledValue Reading::*value;
    int csvColumn;
};

const Row kRows[] = {
    {3, "V", &Reading::voltage, 3},       {4, "A", &Reading::current, 4},       {5, "℃", &Reading::temperature1, 8},
    {6, "℃", &Reading::temperature2, 9}, {7, "Ah", &Reading::charge, 6},      {8, "Wh", &Reading::energy, 7},
    {11, "%", &Reading::percent, 10},
};

std::vector<std::string> csvFields(const std::string& row)
{
    FUZZ_REQUIRE(row.size() >= 2 && row.substr(row.size() - 2) == "\r\n");
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i + 2 < row.size(); ++i) {
        if (row[i] == ',')
            fields.emplace_back();
        else
            fields.back() += row[i];
    }
    return fields;
}

// The reading's rows against the table's texts, written apart from the
// scaling rules: the number is what is left of the cell without its unit and
// a leading "+", its decimals are the digits after its point.
void requireTableAgrees(const Reading& reading, const MemoryTable& table)
{
    const std::vector<std::string> fields = csvFields(csvRow(reading));
    FUZZ_REQUIRE(static_cast<int>(fields.size()) == kCsvColumns);
    const std::string json = jsonLine(reading);
    for (const Row& row : kRows) {
        const std::string cell = table.cellText(row.d, 1);
        const ScaledValue v = reading.*row.value;
        const std::string& field = fields[static_cast<std::size_t>(row.csvColumn)];
        const std::string jsonValue = std::string("\"") + csvColumnName(row.csvColumn) + "\":";
        if (cell.empty()) {
            FUZZ_REQUIRE(!v.known());
            FUZZ_REQUIRE(field.empty());
            FUZZ_REQUIRE(json.find(jsonValue + "null") != std::string::npos);
            continue;
        }
        const std::string unit = row.unit;
        FUZZ_REQUIRE(cell.size() > unit.size() && cell.compare(cell.size() - unit.size(), unit.size(), unit) == 0);
        std::string number = cell.substr(0, cell.size() - unit.size());
        if (number[0] == '+')
            number.erase(0, 1);
        const auto point = number.find('.');
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
        FUZZ_REQUIRE(v.decimals == decimals);
        FUZZ_REQUIRE(v.value == textToNumber(number));
        if (decimals > 0)
            FUZZ_REQUIRE(field == number);
        else
            FUZZ_REQUIRE(textToNumber(field) == textToNumber(number)); // the table pads to five digits
        FUZZ_REQUIRE(json.find(jsonValue + field + ",") != std::string::npos ||
                     json.find(jsonValue + field + "}") != std::string::npos);
    }
    const std::string power = panelValuesFrom(table).power;
    FUZZ_REQUIRE(fields[5] + "W" == power);
    for (int d = 0; d < Reading::kRegisters; ++d)
        FUZZ_REQUIRE(fields[static_cast<std::size_t>(11 + d)] ==
                     std::to_string(textToInt(table.cellText(d, 0))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RegisterCatalogue catalogue;
    catalogue.loadDefaults();
    MemoryTable table;
    RegisterDecoder decoder(catalogue, table);
    ReplyAssembler assembler;
    std::vector<Reading> readings;
    assembler.setFrameConsumer([&](const TextList& pieces) {
        decoder.decodeReply(pieces);
        readings.push_back(readingFromFrame(assembler.lastFrame(), 0, 0));
        requireTableAgrees(readings.back(), table);
        FUZZ_REQUIRE(readings.back().address == textToInt(pieces[0]));
    });

    std::size_t replies = 0;
    for (std::size_t at = 0; at < size; at += kGroup, ++replies) {
        std::array<std::uint8_t, kGroup> group{};
        for (std::size_t i = 0; i < kGroup && at + i < size; ++i)
            group[i] = data[at + i];
        std::array<std::uint16_t, 35> words{};
        for (std::size_t d = 0; d < words.size(); ++d)
            words[d] = static_cast<std::uint16_t>(group[1 + 2 * d] << 8 | group[2 + 2 * d]);
        assembler.resetForRequest();
        for (std::uint8_t b : buildReadReply(group[0], words))
            assembler.onByteReceived(b);
        FUZZ_REQUIRE(readings.size() == replies + 1);
        FUZZ_REQUIRE(readings.back().registers == words);
    }
    return 0;
}
