#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "registers/text_language.h"

namespace meter::logger {

// The values meter-log's options and its config file take, read from text.

/// A round interval in seconds ("0.25"), as --interval takes it.
std::optional<std::chrono::milliseconds> intervalFromText(const std::string& text);
/// "1,2,3" with no meter twice, as --meters takes it.
std::optional<std::vector<int>> meterListFromText(const std::string& text);
/// "zh" or "en" in any case, as the console takes them.
std::optional<registers::TextLanguage> languageCode(std::string code);
/// "PORT", ":PORT", "HOST:PORT" or "[v6]:PORT": a port is required, the host
/// is the loopback address unless given, so that nothing is served to the
/// network by mistake.
bool parseListenAddress(const std::string& text, std::string& host, int& port);
/// "http://HOST[:PORT]" or "https://…", without a path beyond "/".
bool isInfluxUrl(const std::string& text);

} // namespace meter::logger
