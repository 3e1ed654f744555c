#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace meter::traffic {

/// Where the frame at the front of received bytes ends, judged by the length
/// that frame calls for: the awaited answer's length, which its request says,
/// or on a bus the console only listens to, a request's length, which its own
/// header says. A USB adapter's latency timer or a busy machine can put a
/// silence inside a frame; the length cannot be fooled that way.
struct FrameBoundary {
    enum class Kind : std::uint8_t {
        /// The front `length` bytes are a frame with a valid CRC.
        Complete,
        /// The bytes so far begin the frame awaited, which needs `length`
        /// bytes (0 when its header does not tell yet): wait for the rest.
        Partial,
        /// No length applies: the silence alone ends the frame.
        Unknown,
    };
    Kind kind = Kind::Unknown;
    std::size_t length = 0;
};

/// `request` is the request awaiting its answer, empty when none is;
/// `requestsOnTheLine` says that requests arrive among the received bytes
/// (another master's, overheard) rather than being the console's own writes.
FrameBoundary frameBoundary(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> request,
                            bool requestsOnTheLine);

/// A request with a valid CRC whose length its header gives, exactly `bytes`.
bool isWholeRequest(std::span<const std::uint8_t> bytes);

/// Past this no RTU frame goes on: 256 bytes, address and CRC included.
inline constexpr std::size_t kMaxFrameLength = 256;

} // namespace meter::traffic
