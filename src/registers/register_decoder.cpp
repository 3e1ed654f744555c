#include "register_decoder.h"

#include <string>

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
    // Register 0x0002: the high byte holds the voltage decimals (low nibble for
    // 0x0003, high nibble for 0x001E), the low byte the current's sign (16 and
    // up means negative) and decimals.
    const int decimalWordHigh = textToInt(piece(pieces, 8));
    const int decimalWordLow = textToInt(piece(pieces, 9));
    const int d = b - 1;
    std::string prefix;

    const int hi = textToInt(piece(pieces, 2 * b + 2));
    const int lo = textToInt(piece(pieces, 2 * b + 3));
    const double raw = static_cast<double>(hi) * 256 + lo;
    std::string caption = toFixedText(raw, 0);
    const std::string highHex = toHexText(hi);
    const std::string lowHex = toHexText(lo);

    if (textLength(caption) == 1)
        caption = concatText("0000", caption);
    if (textLength(caption) == 2)
        caption = concatText("000", caption);
    if (textLength(caption) == 3)
        caption = concatText("00", caption);
    if (textLength(caption) == 4)
        caption = concatText("0", caption);

    std::string valueText = caption;

    // Temperatures: bit 12 marks a value below zero.
    if (d == 5 || d == 6) {
        const int n = textToInt(valueText);
        if (n > 4095) {
            valueText = numberToText(n - 4096);
            prefix = "-";
        } else {
            prefix = "+";
        }
    }
    if (d == 3)
        m_catalogue.setDecimals(4, numberToText(remainderOf(decimalWordHigh, 16)));
    if (d == 30)
        m_catalogue.setDecimals(31, intToText(floorToInt(decimalWordHigh / 16.0)));
    if (d == 4) {
        if (decimalWordLow > 15) {
            m_catalogue.setDecimals(5, numberToText(decimalWordLow - 16));
            prefix = "-";
        } else {
            m_catalogue.setDecimals(5, intToText(decimalWordLow));
        }
    }
    // Times in seconds, shown as minutes and seconds.
    if (d == 20 || d == 21) {
        const int v = textToInt(valueText);
        valueText = concatText(intToText(static_cast<std::int32_t>(truncToInt(v / 60.0))),
                               std::string(m_catalogue.minutesWord()),
                               numberToText(remainderOf(v, 60)));
    }
    // Forced current zeroing is stored offset by 100: 100 is no correction.
    if (d == 25) {
        const int n = textToInt(valueText);
        if (n > 100) {
            valueText = numberToText(n - 100);
            prefix = "+";
        } else {
            valueText = numberToText(100 - n);
            prefix = "-";
        }
    }
    if (d == 24)
        prefix = "75mV";
    if (d == 26)
        prefix = "1A+";

    RegisterTable::RowTexts cells;
    const std::string& decimals = m_catalogue.decimalsOf(b);
    const std::string& unit = m_catalogue.unitOf(b);
    const int n = textToInt(valueText);
    if (compareText(decimals, "0") == 0)
        cells[1] = concatText(prefix, valueText, unit);
    else if (compareText(decimals, "1") == 0)
        cells[1] = concatText(prefix, toFixedText(n / 10.0, 1), unit);
    else if (compareText(decimals, "2") == 0)
        cells[1] = concatText(prefix, toFixedText(n / 100.0, 2), unit);
    else if (compareText(decimals, "3") == 0)
        cells[1] = concatText(prefix, toFixedText(n / 1000.0, 3), unit);
    // Any other decimals entry leaves column 1 empty.

    cells[0] = std::move(caption);
    cells[2] = concatText(byteColumnText(highHex), " ", byteColumnText(lowHex));
    cells[3] = concatText(std::string(b < 17 ? "0x000" : "0x00"), toHexText(d));
    cells[4] = m_catalogue.remarkOf(b);
    return cells;
}
