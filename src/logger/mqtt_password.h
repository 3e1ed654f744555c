#pragma once

#include <optional>
#include <string>

#include "recording/file_refusal.h"

namespace meter::logger {

/// Where the broker password comes from: never the command line, where every
/// user of the machine can read it.
struct MqttPassword {
    std::optional<std::string> password;
    int error = 0; ///< errno when the file could not be read
    /// The file's mode lets its group or everyone read it: worth a warning,
    /// as ssh gives for a key, since the password is no secret then.
    bool readableByOthers = false;
    /// Why the path is no file to read (a FIFO, a device, ...), when that
    /// says more than the error number.
    recording::FileProblem problem;
};

/// The first line of `file` (without its line end) when a file is named, else
/// `environmentValue` (METER_MQTT_PASSWORD) when set, else none.
MqttPassword readMqttPassword(const std::string& file, const char* environmentValue);

} // namespace meter::logger
