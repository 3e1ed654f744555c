#include "operation/poller.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include "protocol/reply_assembler.h"
#include "protocol/slave_address.h"
#include "registers/text_conversions.h"
#include "protocol/line_timing.h"

namespace meter::operation {

Poller::Poller(Controls controls, Link link, protocol::ReplyAssembler& assembler, Timers timers, Clock clock, Pause pause)
    : m_controls(std::move(controls)),
      m_link(std::move(link)),
      m_assembler(assembler),
      m_timers(std::move(timers)),
      m_clock(std::move(clock)),
      m_pause(std::move(pause))
{
    if (!m_clock) {
        m_clock = [] { return protocol::steadyNowMs(); };
    }
    if (!m_pause)
        m_pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

namespace {

MeterPresence::TimePoint presenceTime(std::int64_t ms)
{
    return MeterPresence::TimePoint(std::chrono::milliseconds(ms));
}

} // namespace

bool Poller::mayPoll() const
{
    switch (m_controls.linkState()) {
    case LinkState::Ready:
        return true;
    case LinkState::Awaiting:
        return !m_lastSentMs || now() - *m_lastSentMs >= replyTimeoutMs();
    case LinkState::Unopened:
    case LinkState::Offline:
        break;
    }
    return false;
}

std::int64_t Poller::now() const
{
    return m_clock();
}

void Poller::requestRead()
{
    const std::int64_t nowMs = now();
    checkReplyTimeout(nowMs);
    const std::array<bool, registers::kChannelCount> ticked = m_controls.channelTicks();
    if (std::ranges::none_of(ticked, [](bool t) { return t; })) {
        readFrom(registers::textToInt(m_controls.deviceIdText()));
        return;
    }
    const int channel = m_rotation.next(ticked, m_presence, presenceTime(nowMs));
    // Every ticked meter is offline and none is due for its retry: nothing to read.
    if (channel == 0)
        return;
    // A read that could not go out keeps its turn: the rotation moves past a
    // meter only once it was asked, answered or not.
    if (readFrom(channel))
        m_rotation.readSent(channel);
}

bool Poller::portClosed() const
{
    const LinkState state = m_controls.linkState();
    return state == LinkState::Unopened || state == LinkState::Offline;
}

void Poller::onReadClicked()
{
    // A click while one is held adds nothing, unless the port closed meanwhile.
    if (m_readHeld) {
        if (!portClosed())
            return;
        m_readHeld = false;
    }
    const std::int64_t nowMs = now();
    checkReplyTimeout(nowMs);
    // Only a click the line would take but for its pacing (or a write held
    // for it) is held; one while a read is outstanding goes the way it always
    // went, and so does one with no meter to ask (a blank device ID is said at once).
    const bool behindWrite = writeHeld() && !portClosed();
    if (hasAddressToRead() && (behindWrite || (mayPoll() && pacingWaitMs(nowMs) > 0))) {
        m_readHeld = true;
        armHeldRequest(nowMs);
        return;
    }
    requestRead();
}

void Poller::onHeldRequestDue()
{
    if (writeHeld()) {
        onHeldWriteDue();
        return;
    }
    if (!m_readHeld)
        return;
    // The port closed meanwhile: the click was meant for that line.
    if (portClosed()) {
        m_readHeld = false;
        return;
    }
    const std::int64_t nowMs = now();
    checkReplyTimeout(nowMs);
    if (heldWaitMs(nowMs) > 0) {
        armHeldRequest(nowMs);
        return;
    }
    m_readHeld = false;
    requestRead();
}

bool Poller::heldBehindAnswer(std::int64_t nowMs) const
{
    if (writeHeld())
        return m_requestUnanswered && m_lastSentMs && nowMs - *m_lastSentMs < replyTimeoutMs();
    return !mayPoll();
}

int Poller::heldWaitMs(std::int64_t nowMs) const
{
    std::int64_t wait = pacingWaitMs(nowMs);
    // A request went out meanwhile (an auto-refresh read, a write): its reply
    // re-arms the timer with the pause, else its time-out ends the wait.
    if (heldBehindAnswer(nowMs) && m_lastSentMs)
        wait = std::max(wait, *m_lastSentMs + replyTimeoutMs() - nowMs);
    return static_cast<int>(std::max<std::int64_t>(wait, 0));
}

void Poller::armHeldRequest(std::int64_t nowMs)
{
    m_timers.startHeldRequestTimer(std::max(heldWaitMs(nowMs), 1));
}

bool Poller::hasAddressToRead() const
{
    const std::array<bool, registers::kChannelCount> ticked = m_controls.channelTicks();
    return std::ranges::any_of(ticked, [](bool t) { return t; })
           || protocol::isMeterAddress(registers::textToInt(m_controls.deviceIdText()));
}

int Poller::pacingWaitMs(std::int64_t nowMs) const
{
    const auto at = presenceTime(nowMs);
    if (m_pacing.mayRequest(at))
        return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_pacing.earliestRequest() - at);
    return static_cast<int>(std::max<std::int64_t>(wait.count(), 1));
}

void Poller::onVerdict(bool accepted, int address)
{
    if (accepted) {
        notePresence(address, m_presence.replyReceived(address));
        if (m_outstanding && m_outstanding->address == address)
            m_outstanding.reset();
        return;
    }
    // A reply that was not accepted ends the read as unanswered.
    if (!m_outstanding)
        return;
    const int asked = std::exchange(m_outstanding, std::nullopt)->address;
    notePresence(asked, m_presence.replyMissed(asked));
}

void Poller::checkReplyTimeout(std::int64_t nowMs)
{
    if (!m_outstanding || nowMs - m_outstanding->sentMs < replyTimeoutMs())
        return;
    const Outstanding missed = *std::exchange(m_outstanding, std::nullopt);
    lineFree(missed.sentMs + replyTimeoutMs());
    notePresence(missed.address, m_presence.replyMissed(missed.address));
}

void Poller::lineOpened(const BusTiming& timing)
{
    m_pacing.setTiming(timing);
    m_pacing.opened(presenceTime(now()));
    lineClosed();
}

void Poller::lineFree(std::int64_t ms)
{
    m_pacing.lineFree(presenceTime(ms));
}

void Poller::resetPresence()
{
    m_outstanding.reset();
    m_presence.reset();
}

void Poller::notePresence(int address, MeterPresence::Change change)
{
    if (change != MeterPresence::Change::None && m_presenceListener)
        m_presenceListener(address, change);
}

bool Poller::readFrom(int address)
{
    m_request = protocol::buildReadRequest(address);
    m_assembler.resetForRequest();
    // A blank device ID would read at the broadcast address, which no meter answers.
    const bool sent = protocol::isMeterAddress(address) && mayPoll() && sendFrame(*m_request);
    m_awaitingReply = sent;
    if (sent) {
        m_assembler.expectAddress(static_cast<std::uint8_t>(address));
        // A read still outstanding ends unanswered: this one takes its place.
        if (m_outstanding)
            notePresence(m_outstanding->address, m_presence.replyMissed(m_outstanding->address));
        m_outstanding = Outstanding{address, now()};
        m_presence.readSent(address, presenceTime(now()));
    }
    m_assembler.abandonFrame();
    m_controls.setLinkState(LinkState::Awaiting);
    if (m_readListener)
        m_readListener(ReadAttempt{protocol::isMeterAddress(address) ? address : 0, sent});
    return sent;
}

bool Poller::replyOutstanding() const
{
    return m_awaitingReply && m_lastSentMs && now() - *m_lastSentMs < replyTimeoutMs();
}

void Poller::onAutoRefreshTick()
{
    // A write held for the pacing goes first; the tick comes back when it may.
    if (writeHeld()) {
        m_timers.setAutoRefreshPeriod(std::max(heldWaitMs(now()), 1));
        return;
    }
    // One read per cycle at most: an interval shorter than the line's cycle
    // waits for the answer (or its time-out) instead of ticking into it, so a
    // tiny interval costs what back-to-back reads cost and no reply is cut off.
    if (replyOutstanding()) {
        m_readDue = true;
        m_timers.setAutoRefreshPeriod(
            static_cast<int>(std::max<std::int64_t>(replyTimeoutMs() - (now() - *m_lastSentMs), 1)));
        return;
    }
    const std::int64_t nowMs = now();
    checkReplyTimeout(nowMs);
    // A meter that ignores requests too soon after its last reply, or a
    // gateway still settling after the connect: the read waits its turn.
    m_readDue = false;
    if (const int wait = pacingWaitMs(nowMs); wait > 0) {
        m_timers.setAutoRefreshPeriod(wait);
        return;
    }
    requestRead();
    applyAutoRefresh();
}

void Poller::onReplyCompleted()
{
    m_awaitingReply = false;
    answerEnded();
    if (!std::exchange(m_readDue, false) || autoRefreshPeriod() == 0)
        return;
    onAutoRefreshTick();
}

void Poller::onWriteAnswered()
{
    answerEnded();
}

void Poller::answerEnded()
{
    m_requestUnanswered = false;
    lineFree(now());
    // A click or a write held meanwhile waits the pause from this answer on.
    if (m_readHeld || writeHeld())
        armHeldRequest(now());
}

Poller::ModeResult Poller::sendModeCommand()
{
    const LinkState state = m_controls.linkState();
    // The operator asked for it: a reply still awaited is given up, as any
    // frame is when the meter changes mode.
    const bool open = state == LinkState::Ready || state == LinkState::Awaiting;
    const bool sent = open && m_link.sendText(protocol::modeCommand());
    if (sent)
        m_lastSentMs = now();
    m_assembler.abandonFrame();
    m_controls.setLinkState(LinkState::Awaiting);
    return sent ? ModeResult::Sent : ModeResult::PortClosed;
}

bool Poller::sendFrame(const protocol::RequestFrame& frame)
{
    const bool sent = m_link.sendBytes(frame, protocol::expectedReplyLength(frame));
    if (sent) {
        m_lastSentMs = now();
        m_requestUnanswered = true;
    }
    return sent;
}

int Poller::autoRefreshPeriod() const
{
    if (!m_controls.autoRefreshTicked())
        return 0;
    const double ms = registers::textToNumber(m_controls.intervalText()) * 1000.0;
    // A timer period is an int; '1e99' seconds is simply as long as it gets.
    constexpr int kLongest = std::numeric_limits<int>::max();
    if (!(ms < kLongest))
        return ms > 0 ? kLongest : 0;
    if (ms <= 0)
        return 0;
    return static_cast<int>(registers::truncToInt(ms));
}

void Poller::applyAutoRefresh()
{
    m_timers.setAutoRefreshPeriod(autoRefreshPeriod());
}

void Poller::onIntervalChanged()
{
    if (m_controls.autoRefreshTicked())
        applyAutoRefresh();
}

void Poller::scheduleReread(std::optional<int> address)
{
    m_rereadAddress = address;
    m_rereadScheduled = true;
    m_timers.setReadBackPeriod(kRereadDelayMs);
}

void Poller::runRereadSequence()
{
    // Behind a held write: its going out starts the read-back's delay anew.
    if (writeHeld())
        return;
    if (m_rereadHold && m_rereadHold())
        return;
    const std::int64_t nowMs = now();
    freeAfterSilence(nowMs);
    // Too soon after the write's answer (or the open) for the line: the
    // timer ticks again when the read may go, to the same meter.
    if (const int wait = pacingWaitMs(nowMs); wait > 0) {
        m_timers.setReadBackPeriod(wait);
        return;
    }
    m_timers.setReadBackPeriod(0);
    m_rereadScheduled = false;
    // The meter just written, not the next one in turn, both times: the
    // read-back is no turn of the rotation, which goes on from where it was.
    const std::optional<int> address = std::exchange(m_rereadAddress, std::nullopt);
    const auto readBack = [this, address] {
        if (address)
            readFrom(*address);
        else
            requestRead();
    };
    readBack();
    // The reply to the first read queues up meanwhile; the second read then
    // normally finds the indicator still Awaiting and only clears the reply
    // state, so the queued reply completes a frame of its own afterwards.
    m_pause(kRereadPauseMs);
    readBack();
    applyAutoRefresh();
}

} // namespace meter::operation
