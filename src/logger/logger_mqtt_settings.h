#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logger/logger_options.h"
#include "logger/logger_topics.h"
#include "logger/mqtt_publisher.h"
#include "logger/reading_sink.h"

namespace meter::logger {

/// The language of the names Home Assistant shows: --lang when given, else
/// English where the locale is English, else the program's own Chinese.
registers::TextLanguage discoveryLanguage(const std::vector<std::string>& args, registers::TextLanguage chosen);

/// The broker's settings for meter-log's options: where, who, the status
/// topic and the queue, and with --ha-discovery the discovery of every line's
/// meters and of the alarms, sent after every connect and again when Home
/// Assistant says it is back. `discovery` gives the language and version;
/// each line's interval is its own.
MqttSettings loggerMqttSettings(const LoggerOptions& options, std::optional<std::string> password,
                                DiscoveryOptions discovery, const std::vector<LoggerPort>& ports,
                                const std::vector<PortContext>& contexts);

} // namespace meter::logger
