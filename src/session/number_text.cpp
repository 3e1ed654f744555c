/*
 * Converts between numbers and plain decimal text, without exponents in either direction.
 */
#include "session/number_text.h"

#include <charconv>
#include <cmath>

namespace meter::session {

std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    // Text left over, as in "12V" or "1e3", fails the ptr check; from_chars also reads "inf" and
    // "nan", which isfinite turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string shortestNumber(double v)
{
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

} // namespace meter::session
