#pragma once

#include <optional>
#include <string>

namespace meter::session {

/// A finite decimal number, the whole text and nothing else ("12.5", "-3");
/// '.' as the point whatever the locale.
std::optional<double> parseNumber(const std::string& text);
/// The shortest text that parseNumber() reads back as the same number.
std::string shortestNumber(double v);

} // namespace meter::session
