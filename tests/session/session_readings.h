#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../recording/reading_frames.h"
#include "../recording/temp_folder.h"
#include "recording/reading_from_frame.h"

namespace meter::session::test {

/// What one reading of a made-up session carries.
struct Sample {
    std::int64_t ms = 0;
    double volts = 12.0;
    double amps = 2.0;
    int address = 1;
    double chargeAh = 0.0; ///< the meter's own counter
    double energyWh = 0.0;
};

inline constexpr std::int64_t kStartMs = 1797923700000; // 2026-12-22, a whole second

/// The reading the console would take from a reply carrying these values: 3
/// decimals of volts and amperes, the sign of the current in register 2.
inline recording::Reading readingOf(const Sample& s)
{
    const auto word = [](double v, double scale) { return static_cast<std::uint16_t>(std::lround(std::fabs(v) * scale)); };
    const RegisterWords words = wordsWith({{0, static_cast<std::uint16_t>(s.address)},
                                           {2, static_cast<std::uint16_t>(s.amps < 0 ? 0x0313 : 0x0303)},
                                           {3, word(s.volts, 1000)}, {4, word(s.amps, 1000)}, {5, 251}, {6, 4096 + 12},
                                           {7, word(s.chargeAh, 10)}, {8, word(s.energyWh, 1)}, {11, 5000}});
    return recording::readingFromFrame(frameOf(s.address, words), s.ms, s.ms);
}

/// Readings of one meter every `periodMs` from kStartMs for `spanMs` (both
/// ends included), each made by `at` from its time since the start.
inline std::vector<recording::Reading> series(std::int64_t periodMs, std::int64_t spanMs, const std::function<Sample(std::int64_t)>& at)
{
    std::vector<recording::Reading> out;
    for (std::int64_t t = 0; t <= spanMs; t += periodMs) {
        Sample s = at(t);
        s.ms = kStartMs + t;
        out.push_back(readingOf(s));
    }
    return out;
}

} // namespace meter::session::test
