#pragma once

#include <string>

namespace meter::sim {

/// Opens a pseudo-terminal, both ends non-blocking and close-on-exec, the
/// slave end raw and showing `baud` to a client; `path` is the slave's
/// device. On failure both are closed and `error` says which call failed.
bool openPseudoTerminal(int baud, int& master, int& slave, std::string& path, std::string& error);

} // namespace meter::sim
