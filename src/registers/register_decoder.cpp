#include "registers/register_decoder.h"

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
    m_lastReply = pieces;
    // Delete, insert with the caption, set columns 1 to 4, as one step.
    for (int b = 1; b <= RegisterCatalogue::kEntries; ++b)
        m_table.replaceRow(b - 1, rowTexts(pieces, b));
}

void RegisterDecoder::retranslate()
{
    if (m_lastReply.empty())
        return;
    for (int b = 1; b <= RegisterCatalogue::kEntries; ++b) {
        const RegisterTable::RowTexts cells = rowTexts(m_lastReply, b);
        for (int column : {1, 4})
            m_table.setCellText(b - 1, column, cells[static_cast<std::size_t>(column)]);
    }
}

// Each row sets the decimals it reads itself, so a row comes out the same
// whichever rows were worked out before it.
RegisterTable::RowTexts RegisterDecoder::rowTexts(const TextList& pieces, int b)
{
    const DecimalWord word{textToInt(piece(pieces, 8)), textToInt(piece(pieces, 9))};
    const int d = b - 1;
    const int hi = textToInt(piece(pieces, 2 * b + 2));
    const int lo = textToInt(piece(pieces, 2 * b + 3));
    if (const auto decimals = replyDecimalsText(d, word))
        m_catalogue.setDecimals(b, *decimals);
    ScaledRegister scaled = scaleRegister(d, hi, lo, word, m_catalogue.decimalsOf(b), m_catalogue.minutesWord());

    RegisterTable::RowTexts cells;
    cells[1] = columnOneText(scaled, m_catalogue.unitOf(b));
    cells[0] = std::move(scaled.caption);
    cells[2] = concatText(byteColumnText(toHexText(hi)), " ", byteColumnText(toHexText(lo)));
    cells[3] = concatText(std::string(b < 17 ? "0x000" : "0x00"), toHexText(d));
    cells[4] = m_catalogue.remarkOf(b);
    return cells;
}

} // namespace meter::registers
