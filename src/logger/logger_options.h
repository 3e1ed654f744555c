#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "operation/bus_timing.h"
#include "cli/com_port.h"
#include "logger/option_values.h"
#include "logger/topic_check.h"
#include "registers/text_language.h"
#include "session/limit_alarm.h"
#include "session/session_config.h"

namespace meter::logger {

/// One serial line and the meters on it.
struct LoggerPort {
    std::string port;                 ///< a device path or "COMn"
    std::vector<int> addresses{1};    ///< polled in this order
    std::chrono::milliseconds interval{1000}; ///< from the start of one round to the next; 0: back to back
    /// This line's own file (a config file's `csv`); empty: the run's output.
    std::string outputFile;
    /// Another master polls this bus: read it, never write, and log the whole
    /// replies it gets from `addresses`.
    bool listen = false;
    /// The run's timing; every line of a config file has the same.
    operation::BusTiming timing;
    bool operator==(const LoggerPort&) const = default;
};

/// What `meter-log` was asked to do. The password is not here: it never comes
/// from the command line (see mqtt_password.h).
struct LoggerOptions {
    enum class Format { Csv, JsonLines, Influx };

    std::string port;                 ///< a device path or "COMn"
    std::vector<int> addresses{1};    ///< polled in this order
    std::chrono::milliseconds interval{1000}; ///< from the start of one round to the next; 0: back to back
    std::string outputFile;           ///< empty: standard output
    Format format = Format::Csv;
    bool once = false;
    /// --reply-timeout, --request-gap, --open-delay.
    operation::BusTiming timing;
    /// Another master polls the bus: read it, never write, and log the whole
    /// replies it gets from `addresses`.
    bool listen = false;

    /// Several lines from --config; empty: the one of port, addresses, interval.
    std::vector<LoggerPort> extraPorts;
    std::string configFile;

    std::string mqttHost;             ///< empty: no MQTT
    int mqttPort = 1883;
    std::string topicPrefix;          ///< empty: meter/<host name>
    bool haDiscovery = false;
    std::string mqttUser;
    std::string mqttPasswordFile;
    std::string mqttCaFile;
    /// Readings kept for the broker while it cannot be reached; the oldest go first.
    std::size_t mqttQueue = 10000;

    std::string prometheusHost;       ///< where /metrics is served; empty: not served
    int prometheusPort = 0;

    std::string influxUrl;            ///< "http://host:8086"; empty: no InfluxDB
    std::string influxDb = "meter";
    /// Points kept for InfluxDB while it cannot be reached; the oldest go first.
    std::size_t influxQueue = 100000;
    /// --session NAME: a test session with its note, roles and stop conditions;
    /// it ends the run, closes the recording and writes the report beside it.
    std::optional<meter::session::SessionConfig> session;
    /// --replay FILE: a session run over a recorded file instead of a port.
    std::string replayFile;
    std::vector<meter::session::AlarmSpec> alarms;
    /// Run with the alarm's name, value and "on" or "off" at each change; never through a shell.
    std::string alarmCommand;

    /// Of standard error and --help; Chinese, the program's own, unless --lang en.
    registers::TextLanguage language = registers::TextLanguage::Chinese;
    bool help = false;

    /// Every line to poll: the command line's one, or those of the config file.
    std::vector<LoggerPort> ports() const;
};

/// Why the arguments were not understood; the texts are the program's (logger_texts.h).
struct OptionError {
    enum class Kind {
        None,
        UnknownOption,
        MissingValue,
        UnexpectedValue,  ///< a switch given "=value"
        BadValue,
        BadTopic,         ///< `topicFault` says why
        MissingPort,
        AddressAndMeters, ///< both --address and --meters
        PasswordOnCommandLine,
        OptionNeedsAnother, ///< `option` means nothing without `value` (--topic without --mqtt)
        BadLanguage,      ///< --lang other than zh or en
        PortWithConfig,   ///< a line's option on the command line beside --config
        OptionNeedsSession, ///< --note, --roles or --stop without --session or --replay
        SessionNeedsCsv,  ///< --session without --csv FILE in CSV
        RoleNotPolled,    ///< --roles names a meter --meters does not read
        SessionWithConfig, ///< --session, --replay or an alarm beside --config, which may hold several lines
    };
    Kind kind = Kind::None;
    std::string option;
    std::string value;
    TopicFault topicFault = TopicFault::Empty;
};

struct LoggerCommandLine {
    LoggerOptions options;
    OptionError error;
    bool ok() const { return error.kind == OptionError::Kind::None; }
};

/// One row of meter-log's option table: how it is written, what --help says
/// of it in each language, and what it does to the options.
struct LoggerOptionRow {
    struct Context;
    const char* name;
    const char* argument;   ///< nullptr: a switch
    const char* helpChinese;
    const char* helpEnglish;
    const char* needs;      ///< another option without which this one means nothing, or nullptr
    void (*apply)(Context& context, const std::string& value);
};

/// Every option, in the order --help lists them.
std::span<const LoggerOptionRow> loggerOptionTable();

/// `args` without the program name. Options take their value as the next
/// argument or after '=' (`--interval 5`, `--interval=5`). A good --lang is
/// taken even after a mistake, so that the mistake is told in that language.
LoggerCommandLine parseLoggerCommandLine(const std::vector<std::string>& args);

/// "COM3" (any case) as 3; 0 for anything else, which is then a device path.
using cli::comPortNumber;

} // namespace meter::logger
