#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace meter::protocol {

/// Turns the received byte stream into 75-byte read replies, framing purely by
/// count: the 75th byte counted since the last reset completes a frame, and the
/// byte after it starts the next one. A completed frame reaches the consumer
/// only when it is a well-formed function-03 reply of 35 registers with a valid
/// CRC from the meter last asked; any other is dropped and counted as rejected.
///
/// The editing gate lives here because every received byte consults it and
/// every read request clears it; the register editor sets it.
class ReplyAssembler {
public:
    static constexpr int kFrameLength = 75;

    /// Pieces of one accepted reply: the decimal text of each byte, numbered
    /// from 1 in the protocol's terms, so piece n is element n - 1.
    using FrameConsumer = std::function<void(const std::vector<std::string>& pieces)>;
    /// The bytes of one accepted reply, for those that read numbers from it.
    using AcceptedFrameListener = std::function<void(const std::array<std::uint8_t, kFrameLength>& frame)>;
    using ByteListener = std::function<void()>;
    /// What became of a completed frame.
    enum class Verdict { Accepted, Malformed, BadCrc, OtherAddress };
    /// Told of every completed frame with its verdict and its first byte.
    using VerdictListener = std::function<void(Verdict verdict, std::uint8_t address)>;

    /// The pieces are written only while a consumer is set.
    void setFrameConsumer(FrameConsumer consumer) { m_frameConsumer = std::move(consumer); }
    /// Told of every accepted reply after the frame consumer.
    void setAcceptedFrameListener(AcceptedFrameListener listener) { m_acceptedFrameListener = std::move(listener); }
    /// Told of every received byte, gated or not, before the byte is processed.
    void setByteListener(ByteListener listener) { m_byteListener = std::move(listener); }
    void setVerdictListener(VerdictListener listener) { m_verdictListener = std::move(listener); }

    /// The slave address of the read request last sent: a well-formed reply
    /// from any other meter is rejected. None accepts every address.
    void expectAddress(std::optional<std::uint8_t> address) { m_expectedAddress = address; }
    const std::optional<std::uint8_t>& expectedAddress() const { return m_expectedAddress; }

    void onByteReceived(std::uint8_t byte);
    /// Before a read: empties the reply text, zeroes the count, opens the gate.
    void resetForRequest();
    /// Forgets the frame in progress, its text included.
    void abandonFrame();

    void setEditingGate(bool closed) { m_editingGate = closed; }
    bool editingGate() const { return m_editingGate; }

    /// The bytes of the current frame as decimal texts, each followed by ','.
    /// Made from the frame when asked: nothing reads it on the way of a byte.
    std::string replyText() const;
    int replyCount() const { return m_replyCount; }
    bool frameComplete() const { return m_frameComplete; }

    /// The bytes of the reply being handed to the frame consumer; valid while
    /// it runs, since the next byte received overwrites them.
    const std::array<std::uint8_t, kFrameLength>& lastFrame() const { return m_frame; }

    std::uint64_t framesAccepted() const { return m_framesAccepted; }
    std::uint64_t framesRejected() const { return m_framesRejected; }
    /// Of the rejected, those well formed but from another meter than the one asked.
    std::uint64_t framesFromOtherAddress() const { return m_framesFromOtherAddress; }

    /// True when `frame` is a function-03 reply carrying 70 data bytes whose
    /// last two bytes are the CRC-16 of the 73 before them, low byte first.
    static bool isValidReply(const std::array<std::uint8_t, kFrameLength>& frame);
    /// Accepted, Malformed or BadCrc; the address is not looked at.
    static Verdict verdictOf(const std::array<std::uint8_t, kFrameLength>& frame);

private:
    void deliverFrame();

    FrameConsumer m_frameConsumer;
    AcceptedFrameListener m_acceptedFrameListener;
    ByteListener m_byteListener;
    VerdictListener m_verdictListener;
    std::optional<std::uint8_t> m_expectedAddress;
    std::array<std::uint8_t, kFrameLength> m_frame{};
    std::vector<std::string> m_pieces;
    int m_replyCount = 0;
    bool m_frameComplete = false;
    bool m_editingGate = false;
    std::uint64_t m_framesAccepted = 0;
    std::uint64_t m_framesRejected = 0;
    std::uint64_t m_framesFromOtherAddress = 0;
};

} // namespace meter::protocol
