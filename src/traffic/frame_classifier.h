#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "traffic/traffic_frame.h"

namespace meter::traffic {

/// What a frame says, apart from its timing and its place in the log.
struct Classification {
    Verdict verdict = Verdict::Unsolicited;
    int address = -1;
    FrameFields fields{};
    /// StrayBytes: how many leading bytes are stray; the rest is a frame of its own.
    std::size_t strayLength = 0;
};

/// A write of the console: read, write, mode command or something else.
Classification classifyTransmission(std::span<const std::uint8_t> bytes);

/// Received bytes that end in silence. `request` is the transmission that is
/// waiting for its answer, empty when none is.
Classification classifyReceived(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request);

/// True when the last two bytes are the CRC-16 of the bytes before them.
bool hasValidCrc(std::span<const std::uint8_t> bytes);
/// Printable ASCII, tabs, CR and LF only.
bool looksLikeText(std::span<const std::uint8_t> bytes);

/// The standard name of a Modbus exception code, in English; empty when unknown.
std::string_view exceptionName(int code);

} // namespace meter::traffic
