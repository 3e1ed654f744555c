#pragma once

#include <cstdint>
#include <string>

#include "session/session_config.h"

namespace meter::session {

/// A number with a fixed count of decimals, '.' as the point whatever the
/// locale, so that a report reads the same on every machine.
std::string fixed(double v, int decimals);
/// "1:05:09" for a span in milliseconds, "12.3 s" under a minute.
std::string spanText(std::int64_t ms);
/// The stop conditions in the form parseStopCondition() takes, "; " between.
std::string stopConditionsText(const StopConditions& stop);
/// Text made safe inside HTML elements and attributes.
std::string htmlEscaped(const std::string& text);
/// Text made safe inside one Markdown table cell or paragraph: no markup, no
/// line breaks, no cell separator.
std::string markdownEscaped(const std::string& text);

} // namespace meter::session
