#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "operation/bus_timing.h"
#include "cli/com_port.h"
#include "registers/text_language.h"
#include "session/limit_alarm.h"
#include "session/session_config.h"

namespace meter::logger {

/// What `meter-log` was asked to do. The password is not here: it never comes
/// from the command line (see mqtt_password.h).
struct LoggerOptions {
    enum class Format { Csv, JsonLines };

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

    std::string mqttHost;             ///< empty: no MQTT
    int mqttPort = 1883;
    std::string topicPrefix;          ///< empty: meter/<host name>
    bool haDiscovery = false;
    std::string mqttUser;
    std::string mqttPasswordFile;
    std::string mqttCaFile;
    /// Readings kept for the broker while it cannot be reached; the oldest go first.
    std::size_t mqttQueue = 10000;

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
};

/// Why the arguments were not understood; the texts are the program's (logger_texts.h).
struct OptionError {
    enum class Kind {
        None,
        UnknownOption,
        MissingValue,
        UnexpectedValue,  ///< a switch given "=value"
        BadValue,
        MissingPort,
        AddressAndMeters, ///< both --address and --meters
        PasswordOnCommandLine,
        OptionNeedsMqtt,  ///< an --mqtt-... or --topic option without --mqtt
        BadLanguage,      ///< --lang other than zh or en
        OptionNeedsSession, ///< --note, --roles or --stop without --session or --replay
        SessionNeedsCsv,  ///< --session without --csv FILE in CSV
        RoleNotPolled,    ///< --roles names a meter --meters does not read
    };
    Kind kind = Kind::None;
    std::string option;
    std::string value;
};

struct LoggerCommandLine {
    LoggerOptions options;
    OptionError error;
    bool ok() const { return error.kind == OptionError::Kind::None; }
};

/// `args` without the program name. Options take their value as the next
/// argument or after '=' (`--interval 5`, `--interval=5`). A good --lang is
/// taken even after a mistake, so that the mistake is told in that language.
LoggerCommandLine parseLoggerCommandLine(const std::vector<std::string>& args);

/// "COM3" (any case) as 3; 0 for anything else, which is then a device path.
using cli::comPortNumber;

} // namespace meter::logger
