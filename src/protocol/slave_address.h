#pragma once

namespace meter::protocol {

/// 1..247 name one meter. 0 is the broadcast address, which every meter on the
/// bus obeys and none answers; 248..255 are reserved.
constexpr bool isMeterAddress(int address)
{
    return address >= 1 && address <= 247;
}

} // namespace meter::protocol
