#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/request_frame.h"
#include "protocol/line_timing.h"

namespace meter::operation {

/// A register write as it went out.
struct WriteOrder {
    protocol::RequestFrame request{};
    /// The meter written to: the one whose reply the table showed.
    int address = 0;
    int reg = 0;
    std::int32_t value = 0;
    /// The device ID list's index before the write, to go back to when a
    /// change of the meter's own address is refused.
    int previousDeviceIdIndex = -1;
    /// Where the meter answers once the write has taken: its new address
    /// after a write of register 0x0000.
    int readBackAddress = 0;
};

/// Follows one write to its end: the meter's answer (its echo, an exception
/// reply, or silence for a second) and then the read-back, which tells
/// whether the meter now holds the value. Time comes in as an argument.
class WriteFollowUp {
public:
    /// The wait for the answer unless the port's timing gives another.
    static constexpr std::int64_t kEchoTimeoutMs = protocol::kReplyTimeout.count();

    enum class Stage {
        Idle,
        AwaitingAnswer,
        /// The meter took the write; the read-back is due.
        Accepted,
        /// An exception reply or no answer at all: the meter kept its value.
        Refused,
        /// The answer matched neither the echo nor an exception, or a read
        /// went out first and the answer was lost; the read-back will tell.
        Unconfirmed,
        /// The read-back came: `heldValue` is what the meter holds now.
        ReadBack,
    };

    /// The write went out; its answer is due within `timeoutMs`, the port's reply time-out.
    void start(const WriteOrder& order, std::int64_t nowMs, std::int64_t timeoutMs = kEchoTimeoutMs);
    /// The write never reached the line (the port is closed): as refused,
    /// since the meter kept its value.
    void notSent(const WriteOrder& order);
    /// A received byte; true when it settled the answer.
    bool onByte(std::uint8_t byte);
    /// True when the answer timed out just now.
    bool check(std::int64_t nowMs);
    /// A read request went out; one to the read-back address while the answer
    /// is in makes the next reply from there the read-back.
    void onReadSent(int address);
    /// An accepted reply; true when it was the read-back.
    bool onReply(int address, const std::vector<std::uint16_t>& registers);
    /// The next reply from `address` is the read-back: only then does
    /// onReply need the registers.
    bool awaitsReadBack(int address) const { return m_readBackSent && address == readBackAddress(); }

    Stage stage() const { return m_stage; }
    bool awaitingAnswer() const { return m_stage == Stage::AwaitingAnswer; }
    /// When check() has something to decide, if ever.
    std::optional<std::int64_t> deadline() const;
    const std::optional<WriteOrder>& order() const { return m_order; }
    /// The exception code of a refusal; 0 when the meter said nothing.
    int exceptionCode() const { return m_exceptionCode; }
    int heldValue() const { return m_heldValue; }
    /// How long the answer is (or was) waited for, ms.
    std::int64_t timeoutMs() const { return m_timeoutMs; }
    /// The address the read-back should go to: the old one after a refusal.
    int readBackAddress() const;

private:
    std::optional<WriteOrder> m_order;
    Stage m_stage = Stage::Idle;
    std::int64_t m_deadline = 0;
    std::int64_t m_timeoutMs = kEchoTimeoutMs;
    std::vector<std::uint8_t> m_answer;
    bool m_readBackSent = false;
    int m_exceptionCode = 0;
    int m_heldValue = 0;
};

} // namespace meter::operation
