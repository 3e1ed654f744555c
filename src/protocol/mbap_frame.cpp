/*
 * Turns RTU requests into Modbus TCP ones and the stream's bytes back into RTU frames.
 * wrapRequest() numbers a request and marks it as awaited; takeReplies() gathers bytes until a
 * reply is whole and hands it on if it bears that number. A new request therefore replaces one
 * still unanswered.
 */
#include "protocol/mbap_frame.h"

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"

namespace meter::protocol {

namespace {

std::uint16_t bigEndian(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::uint16_t>((high << 8) | low);
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace

std::optional<std::vector<std::uint8_t>> MbapCodec::wrapRequest(std::span<const std::uint8_t> rtu)
{
    // Address, function code, CRC: four bytes at the least.
    if (rtu.size() < 4 || rtu.size() - 2 > kLongestLength)
        return std::nullopt;
    if (!endsInValidCrc(rtu))
        return std::nullopt;
    const std::span<const std::uint8_t> body = rtu.first(rtu.size() - 2);
    // Reached only by a request that passed both checks, so a rejected one leaves the awaited
    // reply alone. The id wraps from 65535 to 0.
    ++m_transactionId;
    m_awaiting = true;
    std::vector<std::uint8_t> adu;
    adu.reserve(kHeaderLength - 1 + body.size());
    putBigEndian(adu, m_transactionId);
    putBigEndian(adu, 0);
    putBigEndian(adu, static_cast<std::uint16_t>(body.size()));
    adu.insert(adu.end(), body.begin(), body.end()); // the unit id is the RTU address
    return adu;
}

std::vector<std::vector<std::uint8_t>> MbapCodec::takeReplies(std::span<const std::uint8_t> bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t at = 0;
    // Six bytes reach the end of the length field; the seventh, the unit id, is already counted in
    // the length.
    while (m_pending.size() - at >= kHeaderLength - 1) {
        const std::uint8_t* header = m_pending.data() + at;
        const std::uint16_t transaction = bigEndian(header[0], header[1]);
        const std::uint16_t protocol = bigEndian(header[2], header[3]);
        const std::uint16_t length = bigEndian(header[4], header[5]);
        if (protocol != 0 || length < 2 || length > kLongestLength) {
            // Where the next header starts cannot be known any more.
            ++m_malformed;
            m_pending.clear();
            return frames;
        }
        // A length of 5 makes 6 + 5 = 11 bytes; the frame keeps the last 5 and grows to 7 with its
        // CRC.
        const std::size_t whole = kHeaderLength - 1 + length;
        if (m_pending.size() - at < whole)
            break;
        if (m_awaiting && transaction == m_transactionId) {
            // A second copy of the same reply is then counted as a wrong transaction.
            m_awaiting = false;
            std::vector<std::uint8_t> frame(header + kHeaderLength - 1, header + whole);
            appendCrc(frame);
            frames.push_back(std::move(frame));
        } else {
            ++m_wrongTransaction;
        }
        at += whole;
    }
    // Erased once after the loop, so that header pointers stay valid within it; an incomplete tail
    // moves to the front.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
}

} // namespace meter::protocol
