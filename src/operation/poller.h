#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "operation/channel_rotation.h"
#include "operation/line_pacing.h"
#include "operation/link_state.h"
#include "operation/meter_presence.h"
#include "operation/write_follow_up.h"
#include "protocol/request_frame.h"
#include "registers/channel_panel.h"
#include "protocol/line_timing.h"

namespace meter::protocol { class ReplyAssembler; }

namespace meter::operation {

/// Decides when a read request goes out and to which slave address: on the
/// read button, on every tick of the auto-refresh timer (timer 2) and twice
/// after a register write (timer 1). With any channel box ticked each read goes
/// to the next ticked meter after `PollChannel` in the order 1, 2, 3, 1, ...
/// Reads go out only while the indicator shows `Ready`,
/// or once it has shown `Awaiting` for a whole reply time-out since the last
/// request went out, so a lost reply does not stop auto-refresh for good. No
/// read goes to the broadcast address 0 (a blank device ID).
///
/// The port's BusTiming (LinePacing, as meter-log's) paces every read: no
/// read before the open delay has passed since the port opened, nor before
/// the pause has passed since the last reply ended or timed out. A click of
/// the read button or a register write that comes too soon is held (one
/// one-shot timer for both) and goes out when the pacing allows, a held
/// write first; the read-back after a write waits in its own timer.
///
/// It also keeps which meter answers (MeterPresence): a read ends with an
/// accepted reply, or unanswered at a rejected reply, at its time-out or when
/// the next read replaces it. In three-channel mode an offline meter is read
/// only every 30 s and the others take its turns (ChannelRotation).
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
    /// The two repeating timers, set by their period (0: stopped), and a
    /// one-shot timer started for `ms` (0: stopped). Their owner calls
    /// onAutoRefreshTick() on each auto-refresh tick, runRereadSequence() on
    /// each read-back tick and onHeldRequestDue() when the one-shot fires.
    struct Timers {
        std::function<void(int ms)> setReadBackPeriod;
        std::function<void(int ms)> setAutoRefreshPeriod;
        std::function<void(int ms)> startHeldRequestTimer;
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
    /// A register write went out on the line, or (`sent` false) never will.
    using WriteListener = std::function<void(const WriteOrder& order, bool sent)>;
    using PresenceListener = std::function<void(int address, MeterPresence::Change change)>;
    /// Blocks the calling (UI) thread; received bytes wait in the link's queue.
    using Pause = std::function<void(int ms)>;

    /// The reply time-out unless the port's timing says otherwise.
    static constexpr int kStallMs = static_cast<int>(protocol::kReplyTimeout.count());
    static constexpr int kRereadDelayMs = 100;
    static constexpr int kRereadPauseMs = 200;

    /// An empty clock or pause stands for the real one.
    Poller(Controls controls, Link link, protocol::ReplyAssembler& assembler, Timers timers, Clock clock = {}, Pause pause = {});

    enum class ModeResult { Sent, PortClosed };

    void requestRead();
    /// The read button: a read now, or once the pause or the open delay is
    /// over when the line is free but not yet ready for one. A click while
    /// a read is outstanding is tried now, as requestRead() does; a click
    /// while one is held adds nothing.
    void onReadClicked();
    /// The held requests' timer fired: a held write, else the held click,
    /// goes out if the pacing allows by now, waits on if a reply came
    /// meanwhile, and is dropped if the port closed.
    void onHeldRequestDue();
    bool readHeld() const { return m_readHeld; }
    /// A register write (the editor's commit), sent whatever the indicator
    /// shows: at once when the pacing allows, else held behind any write
    /// held before it and sent once when it does. The write listener is told
    /// as it goes out; a held write dropped with its port is told as not sent.
    void requestWrite(const WriteOrder& order);
    bool writeHeld() const { return !m_heldWrites.empty(); }
    void setWriteListener(WriteListener listener) { m_writeListener = std::move(listener); }
    /// Whole milliseconds until the port's pacing lets a read go; 0 once it does.
    int readWaitMs() const { return pacingWaitMs(now()); }
    /// The auto-refresh timer's tick: a read, unless the last one is still
    /// unanswered and not yet timed out; then the read waits for the answer.
    void onAutoRefreshTick();
    /// A reply frame was completed (whatever its verdict): the line is free for
    /// the next read, and an auto-refresh read held back meanwhile goes out now.
    void onReplyCompleted();
    /// A write's answer (its echo or an exception) has come in whole: the
    /// pause starts from it, as from a reply; auto-refresh stays as the write left it.
    void onWriteAnswered();
    /// A byte the assembler held back from its frames (an edit is open): the
    /// answer to the last request is coming in, and the pause runs from it,
    /// so a write committed right after that reply waits it.
    void onUnframedByte() { answerEnded(); }
    /// The mode button: goes out whenever the port is open, even while a
    /// read awaits its reply (auto-refresh to a meter in text mode awaits one
    /// all the time, and the click must not wait behind it).
    ModeResult sendModeCommand();
    /// 0 when auto-refresh is unticked, else the interval in whole milliseconds.
    int autoRefreshPeriod() const;
    /// The auto-refresh timer takes autoRefreshPeriod(): on a click of the auto-refresh box.
    void applyAutoRefresh();
    /// A new interval text counts only while the auto-refresh box is ticked.
    void onIntervalChanged();
    /// The read-back timer reads the meter back 100 ms from now (from when a
    /// held write goes out, if one is held); its first read goes to
    /// `address` when one is given, and leaves `PollChannel` alone.
    void scheduleReread(std::optional<int> address = std::nullopt);
    /// The read-back of a scheduled re-read goes elsewhere after all.
    void redirectReread(int address) { m_rereadAddress = address; }
    /// The read-back timer's tick: read, pause 200 ms, read again, resume auto-refresh.
    /// While `hold` says so (a write's answer is still due) the tick passes
    /// and the timer ticks again; while the pacing does not yet allow a
    /// read the timer is set to tick when it does.
    void runRereadSequence();
    void setRereadHold(std::function<bool()> hold) { m_rereadHold = std::move(hold); }
    void setReadListener(ReadListener listener) { m_readListener = std::move(listener); }

    /// Sends `frame` whatever the indicator shows (a register write) and
    /// remembers when, for the stall rule.
    bool sendFrame(const protocol::RequestFrame& frame);

    /// 0 before the first three-channel read, else the channel the rotation last read.
    int pollChannel() const { return m_rotation.position(); }

    /// The assembler's verdict on a reply from `address`: accepted, or
    /// rejected (a bad checksum, another meter than the one asked).
    void onVerdict(bool accepted, int address);
    /// Ends the outstanding read as unanswered once its time-out has passed.
    void checkReplyTimeout(std::int64_t nowMs);
    /// When the outstanding read's time-out passes, if one is outstanding.
    std::optional<std::int64_t> replyDeadline() const
    {
        return m_outstanding ? std::optional<std::int64_t>(m_outstanding->sentMs + replyTimeoutMs()) : std::nullopt;
    }
    /// The port was (re)opened with `timing`: the first read waits its open
    /// delay. A click or a write held before is dropped: it was meant for the line that closed.
    void lineOpened(const BusTiming& timing);
    /// The port closed: a held click is dropped, a held write dropped and told as not sent.
    void lineClosed();
    /// New timing for the port in use, from the next read on.
    void setTiming(const BusTiming& timing) { m_pacing.setTiming(timing); }
    const BusTiming& timing() const { return m_pacing.timing(); }
    std::int64_t replyTimeoutMs() const { return m_pacing.timing().replyTimeout.count(); }
    const MeterPresence& presence() const { return m_presence; }
    /// Every meter counts as online again (a new connection).
    void resetPresence();
    /// Told each time a meter goes offline or comes back.
    void setPresenceListener(PresenceListener listener) { m_presenceListener = std::move(listener); }
    /// The scheduler's clock, in milliseconds.
    std::int64_t now() const;
    /// When a request last went out on the line, by the scheduler's clock.
    const std::optional<std::int64_t>& lastSentAt() const { return m_lastSentMs; }
    /// The request last built, sent or not.
    const std::optional<protocol::RequestFrame>& requestBuffer() const { return m_request; }
    void setRequestBuffer(const protocol::RequestFrame& frame) { m_request = frame; }

private:
    struct Outstanding {
        int address;
        std::int64_t sentMs;
    };
    /// True when the read went out.
    bool readFrom(int address);
    void notePresence(int address, MeterPresence::Change change);
    bool mayPoll() const;
    bool replyOutstanding() const;
    /// The line is free from `ms` on: the pause starts.
    void lineFree(std::int64_t ms);
    /// An answer to the last request ended now.
    void answerEnded();
    int pacingWaitMs(std::int64_t nowMs) const;
    /// A ticked channel, or a device ID that names a meter.
    bool hasAddressToRead() const;
    /// The indicator shows the port unopened or closed.
    bool portClosed() const;
    /// 0 once a held request may go out, else how long it waits yet: the
    /// pacing, and while the request before it awaits its answer, that
    /// request's time-out.
    int heldWaitMs(std::int64_t nowMs) const;
    /// Whether the last request's answer still keeps a held one back: for a
    /// click, the indicator's rule for reads; for a write, an answer due.
    bool heldBehindAnswer(std::int64_t nowMs) const;
    /// Sets the held requests' timer to heldWaitMs(), at least 1 ms.
    void armHeldRequest(std::int64_t nowMs);
    void onHeldWriteDue();
    /// Sends a write and tells the write listener.
    void sendWrite(const WriteOrder& order);
    /// Held writes, newest first, told as not sent: their line closed.
    void dropHeldWrites();
    /// A request that went unanswered frees the line at its time-out.
    void freeAfterSilence(std::int64_t nowMs);

    Controls m_controls;
    Link m_link;
    protocol::ReplyAssembler& m_assembler;
    Timers m_timers;
    Clock m_clock;
    Pause m_pause;
    ChannelRotation m_rotation;
    MeterPresence m_presence;
    LinePacing m_pacing;
    std::optional<Outstanding> m_outstanding;
    PresenceListener m_presenceListener;
    std::optional<protocol::RequestFrame> m_request;
    std::optional<std::int64_t> m_lastSentMs;
    std::optional<int> m_rereadAddress;
    std::function<bool()> m_rereadHold;
    ReadListener m_readListener;
    WriteListener m_writeListener;
    std::deque<WriteOrder> m_heldWrites; // committed writes waiting for the pacing, oldest first
    bool m_awaitingReply = false; // a read went out and no frame has completed since
    bool m_readDue = false;       // an auto-refresh tick came while the reply was outstanding
    bool m_readHeld = false;      // a click waits for the pacing
    bool m_rereadScheduled = false; // the read-back timer runs for a read-back not yet read
    bool m_requestUnanswered = false; // any request went out and no frame has completed since
};

} // namespace meter::operation
