#pragma once

#include <cstdint>
#include <optional>

#include "protocol/line_timing.h"

namespace meter::operation {

/// Says aloud what the line does wrong: a read with no complete reply within
/// a second, a run of replies with a bad checksum, a reply from another meter
/// than the one asked. The next good reply clears it. Time comes in as an
/// argument (milliseconds on a monotonic clock), so tests drive it.
class ReplyWatch {
public:
    /// The wait for a reply unless the port's timing gives another.
    static constexpr std::int64_t kNoReplyMs = protocol::kReplyTimeout.count();
    /// Bad checksums in a row before they are worth a word.
    static constexpr int kCrcRun = 3;

    struct Alarm {
        enum class Kind { NoReply, CrcErrors, OtherAddress };
        Kind kind = Kind::NoReply;
        /// The meter that was asked.
        int address = 0;
        /// NoReply: how long it was waited for, ms; CrcErrors: how many in a
        /// row; OtherAddress: the address that answered.
        int detail = 0;
        bool operator==(const Alarm&) const = default;
    };

    /// A read request went out to `address`. A read still waiting for its
    /// reply is judged first, as check() does; true when that raised the alarm.
    /// Its reply is due within `timeoutMs`, the port's reply time-out.
    bool onReadSent(int address, std::int64_t nowMs, std::int64_t timeoutMs = kNoReplyMs);
    /// A 75-byte frame came in and the assembler judged it.
    void onAccepted();
    void onBadCrc();
    void onOtherAddress(int replyAddress);
    /// Raises the no-reply alarm once the deadline has passed; true when it did.
    bool check(std::int64_t nowMs);

    const std::optional<Alarm>& alarm() const { return m_alarm; }
    /// The line is gone: nothing is awaited and its alarm is over.
    void clear();
    /// When check() has something to decide, if ever.
    const std::optional<std::int64_t>& deadline() const { return m_deadline; }

private:
    int m_asked = 0;
    std::optional<std::int64_t> m_deadline;
    std::int64_t m_timeoutMs = kNoReplyMs;
    int m_crcRun = 0;
    std::optional<Alarm> m_alarm;
};

} // namespace meter::operation
