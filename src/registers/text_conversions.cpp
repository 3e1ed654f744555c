#include "registers/text_conversions.h"

#include <charconv>  // std::to_chars, std::from_chars: locale-independent
#include <cmath>
#include <limits>
#include <type_traits>

namespace meter::registers {

namespace {

// One step of a walk through a UTF-8 text. A lead byte takes the continuation
// bytes it announces; when the text ends before they are all there the
// character is truncated. A stray continuation byte, a byte that never starts
// a sequence, or a lead byte followed too soon by a byte that does not
// continue it, forms a unit of its own and is kept as it stands.
struct Character {
    std::size_t length;
    bool truncated;
};

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

std::size_t continuationsAnnounced(unsigned char lead)
{
    if (lead >= 0xC0 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 3;
    return 0;
}

Character characterAt(std::string_view t, std::size_t p)
{
    const std::size_t wanted = continuationsAnnounced(static_cast<unsigned char>(t[p]));
    std::size_t found = 0;
    while (found < wanted) {
        const std::size_t next = p + 1 + found;
        if (next >= t.size())
            return {t.size() - p, true};
        if (!isContinuation(static_cast<unsigned char>(t[next])))
            break;
        ++found;
    }
    return {1 + found, false};
}

// The code point of a complete sequence, or -1 for any other unit.
long codePointOf(std::string_view c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
    const std::size_t wanted = continuationsAnnounced(byte(0));
    if (c.size() == 1)
        return byte(0) < 0x80 ? byte(0) : -1;
    if (c.size() != wanted + 1)
        return -1;
    static constexpr unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    long cp = byte(0) & kLeadMask[wanted];
    for (std::size_t i = 1; i < c.size(); ++i)
        cp = (cp << 6) | (byte(i) & 0x3F);
    return cp;
}

char foldedAscii(long cp)
{
    if (cp >= 0xFF01 && cp <= 0xFF5D && cp != 0xFF04) // full-width '!'..'}', not '＄'
        return static_cast<char>(cp - 0xFEE0);
    switch (cp) {
    case 0xFFE5: // '￥'
        return '$';
    case 0xFFE3: // '￣'
    case 0xFF5E: // '～'
        return '~';
    case 0x3000: // ideographic space
        return ' ';
    case 0x2606: // '☆'
    case 0x2605: // '★'
        return '*';
    default:
        return 0;
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skipBlanks(std::string_view u)
{
    std::size_t p = 0;
    while (p < u.size() && isBlank(u[p]))
        ++p;
    return p;
}

/// Past a leading '+' or '-' at `p`; true for '-'.
bool takeSign(std::string_view u, std::size_t& p)
{
    if (p >= u.size() || (u[p] != '+' && u[p] != '-'))
        return false;
    return u[p++] == '-';
}

std::size_t skipDigits(std::string_view u, std::size_t p)
{
    while (p < u.size() && isDigit(u[p]))
        ++p;
    return p;
}

// The low bits of the integral value t, as many as Signed has, whatever the
// range of t; 0 for an infinity or a NaN.
template <typename Signed>
Signed wrapTo(double t)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    if (!std::isfinite(t))
        return 0;
    const double modulus = std::ldexp(1.0, std::numeric_limits<Unsigned>::digits);
    auto u = static_cast<Unsigned>(std::fmod(std::fabs(t), modulus));
    if (t < 0)
        u = Unsigned{0} - u;
    return static_cast<Signed>(u);
}

std::int32_t wrapToInt32(double t)
{
    return wrapTo<std::int32_t>(t);
}

// The decimal order of magnitude of digits [intBegin, intEnd) "." [fracBegin,
// fracEnd) times 10^exponent, enough to tell an overflow from an underflow.
long long orderOfMagnitude(std::string_view u, std::size_t intBegin, std::size_t intEnd, std::size_t fracBegin,
                           std::size_t fracEnd, long long exponent)
{
    std::size_t p = intBegin;
    while (p < intEnd && u[p] == '0')
        ++p;
    if (p < intEnd)
        return exponent + static_cast<long long>(intEnd - p);
    long long zeros = 0;
    for (std::size_t q = fracBegin; q < fracEnd && u[q] == '0'; ++q)
        ++zeros;
    return exponent - zeros;
}

} // namespace

std::string intToText(std::int32_t n)
{
    return std::to_string(n);
}

std::string numberToText(double x)
{
    // "%.13g" as printf gives it in the C locale: the console's process may
    // run under a locale whose decimal separator is not '.'.
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

double roundedTo(double x, int decimals)
{
    if (x == 0.0)
        return x; // a negative zero keeps its sign
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    const double y = std::fabs(x) * scale;
    // Decimal values stored just below a half (0.285, 2.675) still round up.
    const double z = y + 0.000000000001;
    double i = std::trunc(z);
    if (z - i >= 0.5)
        i += 1.0;
    const double r = i / scale;
    return x < 0 ? -r : r;
}

std::string toFixedText(double x, int decimals)
{
    const double r = roundedTo(x, decimals);
    std::string t = numberToText(r);
    if (decimals > 0) {
        const std::size_t point = t.find('.');
        if (point == std::string::npos) {
            t += '.';
            t.append(static_cast<std::size_t>(decimals), '0');
        } else {
            const std::size_t after = t.size() - point - 1;
            if (after < static_cast<std::size_t>(decimals))
                t.append(static_cast<std::size_t>(decimals) - after, '0');
        }
    }
    return t;
}

std::string toHexText(std::int32_t n)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(n), 16);
    std::string out(buffer, result.ptr);
    for (char& c : out) {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::int32_t textToInt(std::string_view t)
{
    const std::string u = foldFullWidth(t);
    std::size_t p = skipBlanks(u);
    const bool negative = takeSign(u, p);
    std::uint32_t value = 0;
    for (; p < u.size() && isDigit(u[p]); ++p)
        value = value * 10u + static_cast<std::uint32_t>(u[p] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

double textToNumber(std::string_view t)
{
    const std::string u = foldFullWidth(t);
    std::size_t p = skipBlanks(u);
    const bool negative = takeSign(u, p);

    const std::size_t intBegin = p;
    const std::size_t intEnd = skipDigits(u, intBegin);
    std::size_t fracBegin = intEnd;
    std::size_t fracEnd = intEnd;
    if (intEnd < u.size() && u[intEnd] == '.') {
        fracBegin = intEnd + 1;
        fracEnd = skipDigits(u, fracBegin);
    }
    if (intEnd == intBegin && fracEnd == fracBegin)
        return 0.0; // no digit before or after a point: no number

    // The mantissa as written, then an exponent only if digits follow its marker.
    std::string number(u, intBegin, fracEnd - intBegin);
    long long exponent = 0;
    std::size_t e = fracEnd;
    if (e < u.size() && (u[e] == 'e' || u[e] == 'E' || u[e] == 'd' || u[e] == 'D')) {
        std::size_t q = e + 1;
        const bool negativeExponent = takeSign(u, q);
        const std::size_t digitsEnd = skipDigits(u, q);
        if (digitsEnd > q) {
            number += 'e';
            number.append(u, e + 1, digitsEnd - (e + 1));
            for (std::size_t i = q; i < digitsEnd && exponent < 1'000'000'000; ++i)
                exponent = exponent * 10 + (u[i] - '0');
            if (negativeExponent)
                exponent = -exponent;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow = orderOfMagnitude(u, intBegin, intEnd, fracBegin, fracEnd, exponent) > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::string foldFullWidth(std::string_view t)
{
    std::string out;
    out.reserve(t.size());
    std::size_t p = 0;
    while (p < t.size()) {
        const Character c = characterAt(t, p);
        if (c.truncated)
            break;
        const std::string_view unit = t.substr(p, c.length);
        if (const char ascii = foldedAscii(codePointOf(unit)))
            out += ascii;
        else
            out.append(unit);
        p += c.length;
    }
    return out;
}

TextList splitText(std::string_view t, std::string_view sep)
{
    TextList members;
    if (t.empty())
        return members;
    if (sep.empty()) // nothing to split at
        return {std::string(t)};
    std::size_t s = 0;
    std::size_t p = 0;
    while (t.size() - p >= sep.size()) {
        if (t.substr(p, sep.size()) == sep) {
            members.emplace_back(t.substr(s, p - s));
            p += sep.size();
            s = p;
            continue;
        }
        const Character c = characterAt(t, p);
        if (c.truncated)
            break;
        p += c.length;
    }
    if (s < t.size())
        members.emplace_back(t.substr(s));
    return members;
}

std::string replaceAll(std::string_view t, std::string_view search, std::string_view replacement)
{
    if (t.empty() || search.empty())
        return std::string(t);
    std::string out;
    out.reserve(t.size());
    std::size_t p = 0;
    while (t.size() - p >= search.size()) {
        if (t.substr(p, search.size()) == search) {
            out.append(replacement);
            p += search.size();
            continue;
        }
        const Character c = characterAt(t, p);
        if (c.truncated)
            return out;
        out.append(t.substr(p, c.length));
        p += c.length;
    }
    out.append(t.substr(p));
    return out;
}

int textLength(std::string_view t)
{
    return static_cast<int>(t.size());
}

int compareText(std::string_view a, std::string_view b)
{
    // char_traits<char> compares as unsigned char, like memcmp.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int32_t floorToInt(double x)
{
    const double i = std::trunc(x);
    if (x >= 0 && x - i > 0.999999999999)
        return wrapToInt32(i + 1.0);
    return wrapToInt32(std::floor(x));
}

double remainderOf(double x, double y)
{
    return std::fmod(x, y);
}

std::int64_t truncToInt(double x)
{
    return wrapTo<std::int64_t>(std::trunc(x));
}

} // namespace meter::registers
