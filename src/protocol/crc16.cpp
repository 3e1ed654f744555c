#include "protocol/crc16.h"

#include <array>

namespace meter::protocol {

namespace {

/// The register after shifting each byte value through eight steps of the
/// reflected polynomial: one look-up a byte instead of eight shifts, since
/// every received frame is checked more than once on its way.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        auto crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}();

} // namespace

int crc16(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return -1;
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
    return crc;
}

bool endsInValidCrc(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 3)
        return false;
    const int crc = crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == ((crc >> 8) & 0xFF);
}

} // namespace meter::protocol
