#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/meter_bus.h"

namespace meter::sim {

/// What `meter-sim` was asked to do.
struct SimCommandLine {
    BusOptions bus;
    bool textMode = false;   ///< every meter starts in text mode
    std::string linkPath;    ///< where to make a symlink to the device, if anywhere
    std::string requestLog;  ///< where to write one line per request, if anywhere
    std::optional<int> tcpPort;        ///< Modbus TCP (0: any free port)
    std::optional<int> rtuOverTcpPort; ///< RTU frames on a TCP stream (0: any free port)
    std::string bindAddress = "127.0.0.1";
    bool help = false;
    std::string error;       ///< not empty: the arguments were not understood, and why
};

/// `args` without the program name. Options take their value as the next
/// argument or after '=' (`--meters 2`, `--meters=2`).
SimCommandLine parseSimCommandLine(const std::vector<std::string>& args);

/// The text `meter-sim --help` prints.
std::string simUsage();

} // namespace meter::sim
