#include "registers/register_decoder.h"

#include <algorithm>
#include <string>

#include "registers/register_scaling.h"

namespace meter::registers {

namespace {

constexpr int kPiecesPerReply = 75;

// Pieces are numbered from 1, as the reply's bytes are.
const std::string& piece(const TextList& pieces, int n)
{
    return pieces[static_cast<std::size_t>(n - 1)];
}

// A byte in hex as the table shows it: "0x", padded to two digits.
std::string byteColumnText(const std::string& hex)
{
    return concatText(std::string(textLength(hex) == 1 ? "0x0" : "0x"), hex);
}

} // namespace

void RegisterDecoder::decodeReply(const TextList& pieces)
{
    if (static_cast<int>(pieces.size()) < kPiecesPerReply)
        return; // fewer pieces than a reply has: nothing to decode
    for (int b = 1; b <= RegisterCatalogue::kEntries; ++b)
        m_registers[static_cast<std::size_t>(b - 1)] =
            Bytes{textToInt(piece(pieces, 2 * b + 2)), textToInt(piece(pieces, 2 * b + 3))};
    // Delete, insert with the caption, set columns 1 to 4, as one step.
    for (int d = 0; d < RegisterCatalogue::kEntries; ++d)
        decodeRow(d);
}

void RegisterDecoder::decodeRegisters(int first, std::span<const std::uint16_t> values)
{
    if (first < 0)
        return;
    const int end = std::min(first + static_cast<int>(values.size()), RegisterCatalogue::kEntries);
    for (int d = m_table.rowCount(); d < end; ++d)
        m_table.replaceRow(d, blankRow(d));
    for (int d = first; d < end; ++d) {
        const std::uint16_t value = values[static_cast<std::size_t>(d - first)];
        m_registers[static_cast<std::size_t>(d)] = Bytes{value >> 8, value & 0xFF};
    }
    for (int d = first; d < end; ++d)
        decodeRow(d);
}

void RegisterDecoder::retranslate()
{
    if (std::ranges::none_of(m_registers, [](const auto& r) { return r.has_value(); }))
        return;
    for (int d = 0; d < std::min(m_table.rowCount(), RegisterCatalogue::kEntries); ++d) {
        const RegisterTable::RowTexts cells = m_registers[static_cast<std::size_t>(d)] ? rowTexts(d) : blankRow(d);
        for (int column : {1, 4})
            m_table.setCellText(d, column, cells[static_cast<std::size_t>(column)]);
    }
}

void RegisterDecoder::decodeRow(int d)
{
    // The table gets the row even when nothing moved: the view puts back what
    // an operator typed over a cell, as it does after any reply.
    m_table.replaceRow(d, decodedTexts(d));
}

// Most of a live meter's registers hold still from one reply to the next;
// formatting all of them on every reply was most of the decoder's work.
const RegisterTable::RowTexts& RegisterDecoder::decodedTexts(int d)
{
    const Bytes bytes = *m_registers[static_cast<std::size_t>(d)];
    const std::optional<Bytes>& word = m_registers[2];
    std::optional<DecodedRow>& decoded = m_decoded[static_cast<std::size_t>(d)];
    if (!decoded || decoded->bytes != bytes || decoded->word != word
        || decoded->catalogueRevision != m_catalogue.revision()) {
        RegisterTable::RowTexts texts = rowTexts(d);
        // After rowTexts: it may itself have set the row's decimals.
        decoded = DecodedRow{bytes, word, m_catalogue.revision(), std::move(texts)};
    }
    return decoded->texts;
}

// Each row sets the decimals it reads itself, so a row comes out the same
// whichever rows were worked out before it.
RegisterTable::RowTexts RegisterDecoder::rowTexts(int d)
{
    const int b = d + 1;
    const Bytes bytes = *m_registers[static_cast<std::size_t>(d)];
    const std::optional<Bytes>& wordBytes = m_registers[2];
    const DecimalWord word = wordBytes ? DecimalWord{wordBytes->hi, wordBytes->lo} : DecimalWord{};
    if (wordBytes)
        if (const auto decimals = replyDecimalsText(d, word))
            m_catalogue.setDecimals(b, *decimals);

    RegisterTable::RowTexts cells = blankRow(d);
    // The row reads its number from column 0, as the table always has.
    cells[0] = rawValueText(bytes.hi, bytes.lo);
    const RegisterValue value =
        registerValue(d, textToInt(cells[0]), word, decimalsOfEntry(m_catalogue.decimalsOf(b)));
    cells[1] = columnOneText(value, cells[0], m_catalogue.unitOf(b), m_catalogue.minutesWord());
    cells[2] = concatText(byteColumnText(toHexText(bytes.hi)), " ", byteColumnText(toHexText(bytes.lo)));
    return cells;
}

RegisterTable::RowTexts RegisterDecoder::blankRow(int d) const
{
    const int b = d + 1;
    RegisterTable::RowTexts cells;
    cells[3] = concatText(std::string(b < 17 ? "0x000" : "0x00"), toHexText(d));
    cells[4] = m_catalogue.remarkOf(b);
    return cells;
}

} // namespace meter::registers
