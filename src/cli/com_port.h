#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "cli/argument_cursor.h"

namespace meter::cli {

/// The highest port number Windows gives a serial port.
inline constexpr int kMaxComPort = 255;

/// n for "COMn" (any case, n from 1 to kMaxComPort, digits only), else 0:
/// the one reading of a port number, on a command line or in the settings.
inline int comPortNumber(std::string_view port)
{
    if (port.size() < 4)
        return 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(port[i])) != "COM"[i])
            return 0;
    }
    return numberInRange(std::string(port.substr(3)), 1, kMaxComPort).value_or(0);
}

} // namespace meter::cli
