#pragma once

#include <string>
#include <vector>

#include "logger/logger_options.h"

namespace meter::logger {

/// meter-log's configuration file, TOML:
///
///   [outputs]                 # any option of the command line, without "--"
///   mqtt = "127.0.0.1:1883"   # and with '_' for '-': ha_discovery = true
///   prometheus = 9101
///
///   [[port]]                  # one table a serial line
///   port = "/dev/ttyUSB0"
///   meters = [1, 2, 3]
///   interval = 1.0
///   csv = "/var/lib/meter-log/usb0.csv"   # the line's own file; else the run's
///
/// Each value goes through the same option table as on the command line, so
/// that the file and the command line check it by one rule; options given on
/// the command line as well win over the file's.
struct LoggerConfig {
    /// The [outputs] as command-line arguments.
    std::vector<std::string> outputArgs;
    std::vector<LoggerPort> ports;
    /// Empty when the file was read; else what was wrong, with where.
    std::string error;
    OptionError optionError; ///< set when a value failed the option table
};

LoggerConfig readLoggerConfig(const std::string& path);

/// The command line with the config file it names applied: the file's
/// outputs first, the command line's options after them, the file's ports.
LoggerCommandLine applyLoggerConfig(const std::vector<std::string>& args, const LoggerConfig& config);

} // namespace meter::logger
