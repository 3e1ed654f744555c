#include "protocol/reply_assembler.h"

#include <span>

#include "protocol/crc16.h"
#include "protocol/request_frame.h"

namespace meter::protocol {

namespace {

constexpr std::uint8_t kReplyByteCount = 2 * kRegisterCount; // 70 data bytes

} // namespace

void ReplyAssembler::onByteReceived(std::uint8_t byte)
{
    if (m_byteListener)
        m_byteListener();
    if (!m_editingGate) {
        m_frame[static_cast<std::size_t>(m_replyCount)] = byte;
        ++m_replyCount;
        if (m_replyCount >= kFrameLength) {
            m_frameComplete = true;
            m_replyCount = 0;
        }
    }
    if (m_frameComplete)
        deliverFrame();
}

void ReplyAssembler::deliverFrame()
{
    m_frameComplete = false;
    Verdict verdict = verdictOf(m_frame);
    // A reply from another meter than the one asked would fill the table with
    // its values while the panel of the meter asked kept its own.
    if (verdict == Verdict::Accepted && m_expectedAddress && m_frame[0] != *m_expectedAddress)
        verdict = Verdict::OtherAddress;
    if (m_verdictListener)
        m_verdictListener(verdict, m_frame[0]);
    if (verdict != Verdict::Accepted) {
        ++m_framesRejected;
        if (verdict == Verdict::OtherAddress)
            ++m_framesFromOtherAddress;
        return;
    }
    ++m_framesAccepted;
    if (m_frameConsumer) {
        m_pieces.resize(kFrameLength);
        for (std::size_t i = 0; i < m_frame.size(); ++i)
            m_pieces[i] = std::to_string(m_frame[i]);
        m_frameConsumer(m_pieces);
    }
    if (m_acceptedFrameListener)
        m_acceptedFrameListener(m_frame);
}

std::string ReplyAssembler::replyText() const
{
    std::string text;
    for (int i = 0; i < m_replyCount; ++i)
        text += std::to_string(m_frame[static_cast<std::size_t>(i)]) + ',';
    return text;
}

void ReplyAssembler::resetForRequest()
{
    m_replyCount = 0;
    m_editingGate = false;
}

void ReplyAssembler::abandonFrame()
{
    m_frameComplete = false;
    // The count is the frame's text too: left, the bytes of an unfinished
    // reply would stand in front of the next frame, and the decoder would read
    // them as its first pieces.
    m_replyCount = 0;
}

bool ReplyAssembler::isValidReply(const std::array<std::uint8_t, kFrameLength>& frame)
{
    return verdictOf(frame) == Verdict::Accepted;
}

ReplyAssembler::Verdict ReplyAssembler::verdictOf(const std::array<std::uint8_t, kFrameLength>& frame)
{
    if (frame[1] != kReadHoldingRegisters || frame[2] != kReplyByteCount)
        return Verdict::Malformed;
    if (endsInValidCrc(frame))
        return Verdict::Accepted;
    return Verdict::BadCrc;
}

} // namespace meter::protocol
