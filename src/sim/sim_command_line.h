#pragma once

#include <string>
#include <vector>

#include "sim/meter_bus.h"

namespace meter::sim {

/// What `meter-sim` was asked to do.
struct SimCommandLine {
    BusOptions bus;
    bool textMode = false;   ///< every meter starts in text mode
    std::string linkPath;    ///< where to make a symlink to the device, if anywhere
    bool help = false;
    std::string error;       ///< not empty: the arguments were not understood, and why
};

/// `args` without the program name. Options take their value as the next
/// argument or after '=' (`--meters 2`, `--meters=2`).
SimCommandLine parseSimCommandLine(const std::vector<std::string>& args);

/// The text `meter-sim --help` prints.
std::string simUsage();

} // namespace meter::sim
