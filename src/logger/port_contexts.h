#pragma once

#include <string>
#include <vector>

#include "logger/logger_options.h"
#include "logger/reading_sink.h"

namespace meter::logger {

/// Each line's context: with one line the topics and ids of a logger that
/// knew only one; with several each line's slug, made unique.
std::vector<PortContext> lineContexts(const std::vector<LoggerPort>& ports, const std::string& prefix);

} // namespace meter::logger
