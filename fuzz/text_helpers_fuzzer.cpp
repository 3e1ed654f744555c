// The text and number helpers on arbitrary bytes: whatever the operator types,
// a settings file holds or the line delivers must convert without a crash or
// undefined behaviour, and the properties the rest of the program relies on
// must hold. The input is the text itself; the numbers and separators some
// properties need are taken from its first bytes.

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "protocol/reply_frame.h"
#include "registers/register_catalogue.h"
#include "registers/register_decoder.h"
#include "registers/register_table.h"
#include "registers/text_conversions.h"

using namespace meter::protocol;
using namespace meter::registers;

namespace {

bool isAscii(std::string_view t)
{
    for (unsigned char c : t) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

std::string joined(const TextList& members, std::string_view sep)
{
    std::string out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out.append(sep);
        out += members[i];
    }
    return out;
}

void checkSplit(std::string_view t, std::string_view sep)
{
    const TextList members = splitText(t, sep);
    if (t.empty()) {
        FUZZ_REQUIRE(members.empty());
        return;
    }
    // Joined with the separator they give the text back, less one separator
    // at its end.
    const std::string back = joined(members, sep);
    FUZZ_REQUIRE(back == t || back + std::string(sep) == t);
    if (isAscii(sep)) {
        // An ASCII separator cannot hide inside a character: every one was cut.
        for (const std::string& member : members)
            FUZZ_REQUIRE(member.find(sep) == std::string::npos);
    }
}

std::string referenceReplace(std::string_view t, std::string_view search, std::string_view replacement)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = t.find(search); at != std::string_view::npos; at = t.find(search, from)) {
        out.append(t.substr(from, at - from));
        out.append(replacement);
        from = at + search.size();
    }
    out.append(t.substr(from));
    return out;
}

void checkReplace(std::string_view t, std::string_view search)
{
    if (search.empty()) {
        FUZZ_REQUIRE(replaceAll(t, search, "x") == t);
        return;
    }
    // Replacing a text by itself changes nothing but may drop an unfinished
    // character at the very end.
    const std::string same = replaceAll(t, search, search);
    FUZZ_REQUIRE(t.substr(0, same.size()) == same);
    const std::string_view dropped = t.substr(same.size());
    if (!dropped.empty()) {
        FUZZ_REQUIRE(dropped.size() < 4);
        FUZZ_REQUIRE(static_cast<unsigned char>(dropped[0]) >= 0xC0);
        for (std::size_t i = 1; i < dropped.size(); ++i)
            FUZZ_REQUIRE(isContinuation(static_cast<unsigned char>(dropped[i])));
    }
    if (isAscii(t) && isAscii(search)) {
        FUZZ_REQUIRE(replaceAll(t, search, "") == referenceReplace(t, search, ""));
        FUZZ_REQUIRE(replaceAll(t, search, "xy") == referenceReplace(t, search, "xy"));
    }
}

int referenceCompare(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::int32_t referenceTextToInt(std::string_view u)
{
    std::size_t p = 0;
    while (p < u.size() && isBlank(u[p]))
        ++p;
    const bool negative = p < u.size() && u[p] == '-';
    if (p < u.size() && (u[p] == '-' || u[p] == '+'))
        ++p;
    std::uint32_t value = 0;
    while (p < u.size() && u[p] >= '0' && u[p] <= '9')
        value = value * 10u + static_cast<std::uint32_t>(u[p++] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The number text that textToNumber reads from an ASCII text, in a form strtod
// takes: the 'd' exponent marker as 'e'. Empty when there is none.
std::string numberPrefix(std::string_view u)
{
    std::size_t p = 0;
    while (p < u.size() && isBlank(u[p]))
        ++p;
    std::string out;
    if (p < u.size() && (u[p] == '+' || u[p] == '-'))
        out += u[p++];
    const auto digitsFrom = [&](std::size_t q) {
        while (q < u.size() && u[q] >= '0' && u[q] <= '9')
            ++q;
        return q;
    };
    const std::size_t intEnd = digitsFrom(p);
    std::size_t end = intEnd;
    if (end < u.size() && u[end] == '.')
        end = digitsFrom(end + 1);
    if (intEnd == p && end <= p + 1)
        return {}; // no digit before or after the point
    out.append(u.substr(p, end - p));
    if (end < u.size() && (u[end] == 'e' || u[end] == 'E' || u[end] == 'd' || u[end] == 'D')) {
        std::size_t q = end + 1;
        if (q < u.size() && (u[q] == '+' || u[q] == '-'))
            ++q;
        const std::size_t expEnd = digitsFrom(q);
        if (expEnd > q)
            out += "e" + std::string(u.substr(end + 1, expEnd - end - 1));
    }
    return out;
}

void checkParsing(std::string_view t)
{
    const std::int32_t n = textToInt(t);
    const double x = textToNumber(t);
    FUZZ_REQUIRE(!std::isnan(x));
    if (!isAscii(t))
        return;
    FUZZ_REQUIRE(foldFullWidth(t) == t);
    FUZZ_REQUIRE(n == referenceTextToInt(t));
    const std::string prefix = numberPrefix(t);
    if (prefix.empty()) {
        FUZZ_REQUIRE(x == 0.0);
        return;
    }
    const double expected = std::strtod(prefix.c_str(), nullptr);
    // Beyond the range of a double, and in the subnormal range, any answer of
    // the right sign will do.
    if (std::isinf(expected))
        FUZZ_REQUIRE(x == expected || std::fabs(x) >= DBL_MAX);
    else if (expected == 0.0 || std::fabs(expected) >= DBL_MIN)
        FUZZ_REQUIRE(x == expected);
}

// The printable ASCII characters of t, and the same text typed with the
// full-width forms of the characters that have one that folds.
void checkFullWidth(std::string_view t)
{
    std::string ascii, wide;
    for (unsigned char c : t) {
        if (c >= 0x80 || c < 0x20)
            continue;
        ascii += static_cast<char>(c);
        if (c == ' ') {
            wide += "\u3000";
        } else if (c == '$' || c == 0x7F) { // no full-width form that folds
            wide += static_cast<char>(c);
        } else {
            const unsigned cp = 0xFEE0u + c;
            wide += static_cast<char>(0xE0 | (cp >> 12));
            wide += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            wide += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    FUZZ_REQUIRE(foldFullWidth(wide) == ascii);
    FUZZ_REQUIRE(textToInt(wide) == textToInt(ascii));
    const double a = textToNumber(ascii);
    const double w = textToNumber(wide);
    FUZZ_REQUIRE(a == w || (std::isnan(a) && std::isnan(w)));
}

std::string printed(const char* format, double x)
{
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

void checkNumbers(std::int32_t n, double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", n);
    FUZZ_REQUIRE(intToText(n) == text);
    FUZZ_REQUIRE(textToInt(intToText(n)) == n);
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(n));
    FUZZ_REQUIRE(toHexText(n) == text);
    FUZZ_REQUIRE(numberToText(x) == printed("%.13g", x));

    // The decoder's scaling: a register value over 10^n shows its own digits.
    const unsigned raw = static_cast<std::uint32_t>(n) & 0xFFFFu;
    static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    for (int decimals = 0; decimals <= 3; ++decimals)
        FUZZ_REQUIRE(toFixedText(raw / kScale[decimals], decimals) == scaled(raw, decimals));

    // A decimal half rounds away from zero even where its double lies just
    // below it (0.285 to '0.29'), for the magnitudes the console shows.
    const unsigned below = static_cast<std::uint32_t>(n) % 1000u;
    const int halfDecimals = static_cast<int>((static_cast<std::uint32_t>(n) >> 10) % 4u);
    const double half = (below * 10.0 + 5.0) / (kScale[halfDecimals] * 10.0);
    FUZZ_REQUIRE(toFixedText(half, halfDecimals) == scaled(below + 1, halfDecimals));
    FUZZ_REQUIRE(toFixedText(-half, halfDecimals) == "-" + scaled(below + 1, halfDecimals));

    if (!std::isfinite(x))
        return;
    for (int decimals = 0; decimals <= 3; ++decimals) {
        if (std::fabs(x) * kScale[decimals] >= 1e12)
            break;
        const std::string fixed = toFixedText(x, decimals);
        FUZZ_REQUIRE((fixed[0] == '-') == std::signbit(x));
        const std::size_t point = fixed.find('.');
        FUZZ_REQUIRE(fixed.find_first_not_of("-0123456789.") == std::string::npos);
        if (decimals == 0)
            FUZZ_REQUIRE(point == std::string::npos);
        else
            FUZZ_REQUIRE(point != std::string::npos && fixed.size() - point - 1 == static_cast<std::size_t>(decimals));
        const double back = textToNumber(fixed);
        FUZZ_REQUIRE(std::fabs(back - x) <= (0.5 + 1e-9) / kScale[decimals] + std::fabs(x) * 1e-15);
    }

    if (std::fabs(x) < 2147483000.0) {
        const std::int32_t f = floorToInt(x);
        const double whole = std::trunc(x);
        FUZZ_REQUIRE(f == static_cast<std::int32_t>(std::floor(x)) ||
                     (x >= 0 && x - whole > 0.999999999999 && f == static_cast<std::int32_t>(whole) + 1));
    } else {
        (void)floorToInt(x);
    }
    if (std::fabs(x) < 9.2e18)
        FUZZ_REQUIRE(truncToInt(x) == static_cast<std::int64_t>(std::trunc(x)));
    else
        (void)truncToInt(x);
    for (double y : {16.0, 60.0, 256.0}) {
        const double r = remainderOf(x, y);
        FUZZ_REQUIRE(std::fabs(r) < y && (r == 0.0 || std::signbit(r) == std::signbit(x)));
    }
}

// The decoder given arbitrary pieces, and a catalogue made of arbitrary texts:
// neither may crash, and the address and remark columns never depend on the
// reply.
void checkDecoder(std::string_view t)
{
    static const RegisterCatalogue kDesign = [] {
        RegisterCatalogue c;
        c.loadDefaults();
        return c;
    }();
    RegisterCatalogue catalogue = kDesign;
    MemoryTable table;
    RegisterDecoder decoder(catalogue, table);
    const TextList pieces = splitText(t, ",");
    decoder.decodeReply(pieces);
    if (pieces.size() < 75) {
        FUZZ_REQUIRE(table.rowCount() == 0);
    } else {
        FUZZ_REQUIRE(table.rowCount() == RegisterCatalogue::kEntries);
        char address[8];
        for (int d = 0; d < RegisterCatalogue::kEntries; ++d) {
            std::snprintf(address, sizeof address, "0x%04X", static_cast<unsigned>(d));
            FUZZ_REQUIRE(table.cellText(d, 3) == address);
            FUZZ_REQUIRE(table.cellText(d, 4) == catalogue.remarkOf(d + 1));
        }
    }

    const TextList lists = splitText(t, "|");
    const auto list = [&](std::size_t i) { return i < lists.size() ? std::string_view(lists[i]) : std::string_view(); };
    RegisterCatalogue foreign;
    foreign.loadCatalogue(list(0), list(1), list(2), list(3));
    MemoryTable foreignTable;
    RegisterDecoder foreignDecoder(foreign, foreignTable);
    const std::array<std::uint16_t, 35> registers{1, 2, 0x0303, 12345, 1234, 235, 4331};
    TextList reply;
    for (std::uint8_t b : buildReadReply(1, registers))
        reply.push_back(std::to_string(b));
    foreignDecoder.decodeReply(reply);
    FUZZ_REQUIRE(foreignTable.rowCount() == RegisterCatalogue::kEntries);
    FUZZ_REQUIRE(foreignTable.cellText(0, 0) == "00001");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view t(reinterpret_cast<const char*>(data), size);

    FUZZ_REQUIRE(textLength(t) == static_cast<int>(size));
    checkSplit(t, "//");
    checkSplit(t, ",");
    if (size > 0) {
        const std::size_t sepLength = 1 + data[0] % 3;
        if (size > sepLength)
            checkSplit(t.substr(sepLength), t.substr(0, sepLength));
    }

    checkReplace(t, "V");
    checkReplace(t, "A");
    checkReplace(t, "");
    if (size > 2)
        checkReplace(t.substr(2), t.substr(0, 1 + data[0] % 2));

    const std::string_view a = t.substr(0, size / 2);
    const std::string_view b = t.substr(size / 2);
    FUZZ_REQUIRE(compareText(a, b) == referenceCompare(a, b));
    FUZZ_REQUIRE(compareText(b, a) == -compareText(a, b));
    FUZZ_REQUIRE(compareText(t, t) == 0);

    checkParsing(t);
    checkFullWidth(t);
    (void)foldFullWidth(t);

    std::int32_t n = 0;
    double x = 0.0;
    std::memcpy(&n, data, std::min(size, sizeof n));
    std::memcpy(&x, data, std::min(size, sizeof x));
    checkNumbers(n, x);
    checkNumbers(n, textToNumber(t));

    checkDecoder(t);
    return 0;
}
