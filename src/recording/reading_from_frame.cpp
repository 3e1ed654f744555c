/*
 * Builds a Reading from a reply's bytes in two steps: the registers are put together first, then
 * the measured values are scaled from them. The order matters, because the scaling reads the
 * finished registers and the power is worked out from the voltage and current already set.
 */
#include "recording/reading_from_frame.h"

#include <cstddef>

#include "registers/register_catalogue.h"
#include "registers/register_scaling.h"

namespace meter::recording {

namespace {

int byteAt(const std::array<std::uint8_t, 75>& frame, int n)
{
    return frame[static_cast<std::size_t>(n)];
}

} // namespace

Reading readingFromFrame(const std::array<std::uint8_t, 75>& frame, std::int64_t unixMs, std::int64_t steadyMs)
{
    Reading reading;
    reading.unixMs = unixMs;
    reading.steadyMs = steadyMs;
    reading.address = frame[0];
    // Register d sits at bytes 3 + 2d and 4 + 2d. Register 3 is bytes 9 and 10, so 0x04 and 0xB0
    // give 4 * 256 + 176 = 1200. The last one, 34, ends at byte 72.
    for (int d = 0; d < Reading::kRegisters; ++d)
        reading.registers[static_cast<std::size_t>(d)] =
            static_cast<std::uint16_t>(byteAt(frame, 3 + 2 * d) * 256 + byteAt(frame, 4 + 2 * d));

    const registers::RegisterCatalogue& catalogue = registers::RegisterCatalogue::defaults();
    // Bytes 7 and 8 are register 2; the same word goes into the scaling of each value.
    const registers::DecimalWord word{byteAt(frame, 7), byteAt(frame, 8)};
    const auto valueOf = [&](int d) {
        // The decimals the reply sets replace the entry, as the decoder writes them.
        const auto replyDecimals = registers::replyDecimals(d, word);
        const int decimals = replyDecimals ? registers::decimalsOfNumber(*replyDecimals)
                                           : registers::decimalsOfEntry(catalogue.decimalsOf(d + 1));
        return registers::registerValue(d, reading.registers[static_cast<std::size_t>(d)], word, decimals).scaled();
    };
    reading.voltage = valueOf(3);
    reading.current = valueOf(4);
    reading.temperature1 = valueOf(5);
    reading.temperature2 = valueOf(6);
    reading.charge = valueOf(7);
    reading.energy = valueOf(8);
    reading.percent = valueOf(11);
    reading.power = registers::powerOf(reading.voltage, reading.current);
    return reading;
}

} // namespace meter::recording
