/*
 * Builds the pieces of text a report is made of: numbers, time spans, stop conditions and escaped
 * strings. The stop conditions are assembled from small helpers that write each value and time in
 * a form the parser reads back, while the escaping functions work on one character at a time and
 * keep no state.
 */
#include "session/report_text.h"

#include "session/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace meter::session {

std::string fixed(double v, int decimals)
{
    // Infinity and NaN become a dash, as does a number too long for the buffer below.
    if (!std::isfinite(v))
        return "–";
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "–";
    std::string text(buffer, ptr);
    // "-0.000" says a sign the value does not have.
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
        text.erase(0, 1);
    return text;
}

std::string spanText(std::int64_t ms)
{
    if (ms < 60000)
        return fixed(static_cast<double>(ms) / 1000.0, 1) + " s";
    // Whole seconds, the rest cut off. Hours are not wrapped into days: 90000000 ms gives
    // "25:00:00".
    const std::int64_t s = ms / 1000;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buffer;
}

namespace {

// Takes the largest unit that divides the time without a remainder, so nothing is rounded away:
// 5400000 ms is "90m", not "1.5h", and 1500 ms falls through to "1.500s".
std::string timeText(std::int64_t ms)
{
    if (ms % 3600000 == 0)
        return std::to_string(ms / 3600000) + "h";
    if (ms % 60000 == 0)
        return std::to_string(ms / 60000) + "m";
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + "s";
    return fixed(static_cast<double>(ms) / 1000.0, 3) + "s";
}

std::string held(const char* head, const HeldLimit& limit)
{
    std::string text = head + shortestNumber(limit.value);
    // A hold of 0 is left out because the parser takes a missing for= as 0.
    if (limit.holdMs > 0)
        text += ",for=" + timeText(limit.holdMs);
    return text;
}

} // namespace

std::string stopConditionsText(const StopConditions& stop)
{
    std::vector<std::string> parts;
    if (stop.voltageCutoff)
        parts.push_back(held("voltage<=", *stop.voltageCutoff));
    if (stop.currentTail)
        parts.push_back(held("current<", *stop.currentTail));
    if (stop.chargeAh)
        parts.push_back("charge>=" + shortestNumber(*stop.chargeAh));
    if (stop.energyWh)
        parts.push_back("energy>=" + shortestNumber(*stop.energyWh));
    if (stop.durationMs)
        parts.push_back("duration=" + timeText(*stop.durationMs));
    if (stop.silenceMs)
        parts.push_back("silent=" + timeText(*stop.silenceMs));
    // The separator goes before each part but the first, so no conditions give an empty text.
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string htmlEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // Going through the source once means the '&' of an entity just added is not escaped
        // again.
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string markdownEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A line break would end a table row, so it becomes a space; "\r\n" gives two.
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
            continue;
        }
        switch (c) {
        case '\\': case '`': case '*': case '_': case '[': case ']': case '#': case '|': case '!': case '&': case '<': case '>':
            // Adds just the backslash; the character itself follows at the append shared with
            // ordinary ones.
            out += '\\';
            break;
        default: break;
        }
        out += c;
    }
    return out;
}

} // namespace meter::session
