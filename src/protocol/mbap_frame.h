#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace meter::protocol {

/// Modbus TCP's framing (the MBAP header) at the edge of a link, so that
/// everything above it keeps seeing RTU frames: a request goes out as
/// transaction id, protocol 0, length, unit id = the RTU address, then the PDU
/// without the CRC; a reply comes back as the RTU frame a serial meter would
/// have sent, its CRC computed here. A reply whose transaction id is not the
/// one last sent belongs to an earlier request (a gateway that answered late)
/// and is dropped and counted; so is a header that cannot be one of ours.
/// No I/O: bytes in, bytes out, so tests feed it what a peer would send.
class MbapCodec {
public:
    static constexpr std::size_t kHeaderLength = 7;
    /// Unit id plus the longest PDU (253 bytes).
    static constexpr std::uint16_t kLongestLength = 254;

    /// The MBAP request for an RTU request (address, PDU, CRC); nothing when
    /// it is not one (too short, a wrong CRC: text has no place on this line).
    /// Each request takes the next transaction id, and only its reply is taken.
    std::optional<std::vector<std::uint8_t>> wrapRequest(std::span<const std::uint8_t> rtu);

    /// Bytes from the stream; the RTU frames of the replies they complete.
    /// A partial reply waits for the rest.
    std::vector<std::vector<std::uint8_t>> takeReplies(std::span<const std::uint8_t> bytes);

    /// The stream starts again (a new connection): no reply is partial.
    void resetStream() { m_pending.clear(); }

    std::uint16_t lastTransactionId() const { return m_transactionId; }
    /// Replies dropped because they answered another request.
    std::uint64_t wrongTransactionCount() const { return m_wrongTransaction; }
    /// Headers that were no MBAP header (protocol id not 0, a length out of
    /// range); the stream's pending bytes are dropped with them.
    std::uint64_t malformedCount() const { return m_malformed; }

private:
    std::uint16_t m_transactionId = 0;
    bool m_awaiting = false;
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_wrongTransaction = 0;
    std::uint64_t m_malformed = 0;
};

} // namespace meter::protocol
