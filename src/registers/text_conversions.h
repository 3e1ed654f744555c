#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meter::registers {

// Every number that the table, the panels, the operator and the settings see
// crosses as text through these helpers. Text is UTF-8; "one character" is one
// whole UTF-8 sequence. None of them fails: a text without a number reads as 0.

using TextList = std::vector<std::string>;

std::string intToText(std::int32_t n);
/// printf "%.13g".
std::string numberToText(double x);
/// x rounded to `decimals` places as toFixedText writes it.
double roundedTo(double x, int decimals);
/// Fixed decimals, halves (and anything within 1e-12 of the last kept digit
/// below a half) rounded away from zero; a negative value keeps its sign.
std::string toFixedText(double x, int decimals);
/// printf "%X" of n as an unsigned 32-bit value.
std::string toHexText(std::int32_t n);
/// Leading blanks, an optional sign, decimal digits; wraps modulo 2^32.
std::int32_t textToInt(std::string_view t);
/// Leading blanks and the longest decimal prefix, exponent markers e, E, d, D.
double textToNumber(std::string_view t);
/// Full-width ASCII forms, the ideographic space and a few symbols to ASCII.
std::string foldFullWidth(std::string_view t);
/// Pieces between separators; an empty last piece is not a member.
TextList splitText(std::string_view t, std::string_view sep);
std::string replaceAll(std::string_view t, std::string_view search, std::string_view replacement);
/// Bytes, not characters.
int textLength(std::string_view t);
template <typename... Texts>
std::string concatText(const Texts&... texts)
{
    std::string out;
    (out.append(texts), ...);
    return out;
}
/// -1, 0 or 1, comparing bytes as unsigned values.
int compareText(std::string_view a, std::string_view b);
/// floor(x), but a non-negative x within 1e-12 below the next integer gives it.
std::int32_t floorToInt(double x);
/// x - y * trunc(x / y), with the sign of x.
double remainderOf(double x, double y);
std::int64_t truncToInt(double x);

} // namespace meter::registers
