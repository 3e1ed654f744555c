#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "operation/link_state.h"
#include "protocol/request_frame.h"
#include "registers/channel_panel.h"
#include "protocol/line_timing.h"

namespace meter::protocol { class ReplyAssembler; }

namespace meter::operation {

/// Decides when a read request goes out and to which slave address: on the
/// read button, on every tick of the auto-refresh timer (timer 2) and twice
/// after a register write (timer 1). With any channel box ticked each read goes
/// to the next ticked meter after `PollChannel` in the order 1, 2, 3, 1, ...
/// Reads and the mode command go out only while the indicator shows `Ready`,
/// or once it has shown `Awaiting` for a whole link time-out since the last
/// request went out, so a lost reply does not stop auto-refresh for good. No
/// read goes to the broadcast address 0 (a blank device ID).
class Poller {
public:
    /// The window's controls as the scheduler reads and sets them.
    struct Controls {
        std::function<std::array<bool, registers::kChannelCount>()> channelTicks;
        std::function<std::string()> deviceIdText;
        std::function<bool()> autoRefreshTicked;
        std::function<std::string()> intervalText;
        std::function<LinkState()> linkState;
        std::function<void(LinkState)> setLinkState;
    };
    /// The serial link's two send operations.
    struct Link {
        std::function<bool(std::span<const std::uint8_t> bytes, std::size_t expectedReplyLength)> sendBytes;
        std::function<bool(std::string_view)> sendText;
    };
    /// The two repeating timers, set by their period (0: stopped). Their owner
    /// calls requestRead() on each auto-refresh tick and runRereadSequence()
    /// on each read-back tick.
    struct Timers {
        std::function<void(int ms)> setReadBackPeriod;
        std::function<void(int ms)> setAutoRefreshPeriod;
    };
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<std::int64_t()>;
    /// A read that was due: its slave address (0: none to be had), and
    /// whether it went out on the line.
    struct ReadAttempt {
        int address = 0;
        bool sent = false;
    };
    using ReadListener = std::function<void(const ReadAttempt&)>;
    /// Blocks the calling (UI) thread; received bytes wait in the link's queue.
    using Pause = std::function<void(int ms)>;

    /// Same as the link's read and write time-outs.
    static constexpr int kStallMs = static_cast<int>(protocol::kReplyTimeout.count());
    static constexpr int kRereadDelayMs = 100;
    static constexpr int kRereadPauseMs = 200;

    /// An empty clock or pause stands for the real one.
    Poller(Controls controls, Link link, protocol::ReplyAssembler& assembler, Timers timers, Clock clock = {}, Pause pause = {});

    void requestRead();
    void sendModeCommand();
    /// 0 when auto-refresh is unticked, else the interval in whole milliseconds.
    int autoRefreshPeriod() const;
    /// The auto-refresh timer takes autoRefreshPeriod(): on a click of the auto-refresh box.
    void applyAutoRefresh();
    /// A new interval text counts only while the auto-refresh box is ticked.
    void onIntervalChanged();
    /// The read-back timer reads the meter back 100 ms from now; its first read goes to
    /// `address` when one is given, and leaves `PollChannel` alone.
    void scheduleReread(std::optional<int> address = std::nullopt);
    /// The read-back of a scheduled re-read goes elsewhere after all.
    void redirectReread(int address) { m_rereadAddress = address; }
    /// The read-back timer's tick: read, pause 200 ms, read again, resume auto-refresh.
    /// While `hold` says so (a write's answer is still due) the tick passes
    /// and the timer ticks again.
    void runRereadSequence();
    void setRereadHold(std::function<bool()> hold) { m_rereadHold = std::move(hold); }
    void setReadListener(ReadListener listener) { m_readListener = std::move(listener); }

    /// Sends `frame` whatever the indicator shows (a register write) and
    /// remembers when, for the stall rule.
    bool sendFrame(const protocol::RequestFrame& frame);

    /// 0 before the first three-channel read, else the address last polled.
    int pollChannel() const { return m_pollChannel; }
    /// The scheduler's clock, in milliseconds.
    std::int64_t now() const;
    /// When a request last went out on the line, by the scheduler's clock.
    const std::optional<std::int64_t>& lastSentAt() const { return m_lastSentMs; }
    /// The request last built, sent or not.
    const std::optional<protocol::RequestFrame>& requestBuffer() const { return m_request; }
    void setRequestBuffer(const protocol::RequestFrame& frame) { m_request = frame; }

private:
    int nextAddress();
    void readFrom(int address);
    bool mayPoll() const;

    Controls m_controls;
    Link m_link;
    protocol::ReplyAssembler& m_assembler;
    Timers m_timers;
    Clock m_clock;
    Pause m_pause;
    int m_pollChannel = 0;
    std::optional<protocol::RequestFrame> m_request;
    std::optional<std::int64_t> m_lastSentMs;
    std::optional<int> m_rereadAddress;
    std::function<bool()> m_rereadHold;
    ReadListener m_readListener;
};

} // namespace meter::operation
