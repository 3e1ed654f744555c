/*
 * Translates between RTU frames and what a TCP stream carries. One backend copies the bytes
 * unchanged; the other hands both directions to one codec, so a request and its reply must pass
 * through the same object.
 */
#include "link/stream_framing.h"

namespace meter::link {

std::optional<std::vector<std::uint8_t>> RtuStreamFraming::outgoing(std::span<const std::uint8_t> rtu)
{
    return std::vector<std::uint8_t>(rtu.begin(), rtu.end());
}

std::vector<std::vector<std::uint8_t>> RtuStreamFraming::incoming(std::span<const std::uint8_t> bytes)
{
    // No bytes give no entry, so the caller never gets an empty chunk to deliver.
    if (bytes.empty())
        return {};
    return {std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::optional<std::vector<std::uint8_t>> MbapStreamFraming::outgoing(std::span<const std::uint8_t> rtu)
{
    return m_codec.wrapRequest(rtu);
}

std::vector<std::vector<std::uint8_t>> MbapStreamFraming::incoming(std::span<const std::uint8_t> bytes)
{
    return m_codec.takeReplies(bytes);
}

std::uint64_t MbapStreamFraming::droppedReplies() const
{
    return m_codec.wrongTransactionCount() + m_codec.malformedCount();
}

std::unique_ptr<StreamFraming> makeStreamFraming(LinkAddress::Transport transport)
{
    if (transport == LinkAddress::Transport::ModbusTcp)
        return std::make_unique<MbapStreamFraming>();
    return std::make_unique<RtuStreamFraming>();
}

} // namespace meter::link
