#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/link_address.h"
#include "protocol/mbap_frame.h"

namespace meter::link {

/// How RTU frames cross a TCP stream, one backend per framing: the TCP reader
/// asks it what to send for a request and what RTU frames the received bytes
/// make, so that everything above the link sees RTU frames on every transport.
class StreamFraming {
public:
    virtual ~StreamFraming() = default;

    /// The bytes to send for `rtu`; nothing when this framing cannot carry them.
    virtual std::optional<std::vector<std::uint8_t>> outgoing(std::span<const std::uint8_t> rtu) = 0;
    /// What received bytes give, in RTU terms, one entry per delivery.
    virtual std::vector<std::vector<std::uint8_t>> incoming(std::span<const std::uint8_t> bytes) = 0;
    /// Replies dropped because they answered another request.
    virtual std::uint64_t droppedReplies() const { return 0; }
};

/// RTU over TCP: the bytes as they are, both ways.
class RtuStreamFraming : public StreamFraming {
public:
    std::optional<std::vector<std::uint8_t>> outgoing(std::span<const std::uint8_t> rtu) override;
    std::vector<std::vector<std::uint8_t>> incoming(std::span<const std::uint8_t> bytes) override;
};

/// Modbus TCP: the MBAP header instead of the CRC, transaction ids matched.
class MbapStreamFraming : public StreamFraming {
public:
    std::optional<std::vector<std::uint8_t>> outgoing(std::span<const std::uint8_t> rtu) override;
    std::vector<std::vector<std::uint8_t>> incoming(std::span<const std::uint8_t> bytes) override;
    std::uint64_t droppedReplies() const override;

private:
    meter::protocol::MbapCodec m_codec;
};

std::unique_ptr<StreamFraming> makeStreamFraming(LinkAddress::Transport transport);

} // namespace meter::link
