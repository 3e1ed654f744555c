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

int Poller::nextAddress()
{
    const std::array<bool, registers::kChannelCount> ticked = m_controls.channelTicks();
    if (std::ranges::none_of(ticked, [](bool t) { return t; }))
        return registers::textToInt(m_controls.deviceIdText());
    // The next ticked channel after the current one, wrapping from 3 to 1, so
    // that every ticked meter gets its turn.
    for (int step = 1; step <= registers::kChannelCount; ++step) {
        const int channel = (m_pollChannel + step - 1) % registers::kChannelCount + 1;
        if (ticked[static_cast<std::size_t>(channel - 1)]) {
            m_pollChannel = channel;
            break;
        }
    }
    return m_pollChannel;
}

bool Poller::mayPoll() const
{
    switch (m_controls.linkState()) {
    case LinkState::Ready:
        return true;
    case LinkState::Awaiting:
        return !m_lastSentMs || now() - *m_lastSentMs >= kStallMs;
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
    readFrom(nextAddress());
}

void Poller::readFrom(int address)
{
    m_request = protocol::buildReadRequest(address);
    m_assembler.resetForRequest();
    // A blank device ID would read at the broadcast address, which no meter answers.
    const bool sent = protocol::isMeterAddress(address) && mayPoll() && sendFrame(*m_request);
    if (sent)
        m_assembler.expectAddress(static_cast<std::uint8_t>(address));
    m_assembler.abandonFrame();
    m_controls.setLinkState(LinkState::Awaiting);
    if (m_readListener)
        m_readListener(ReadAttempt{protocol::isMeterAddress(address) ? address : 0, sent});
}

void Poller::sendModeCommand()
{
    if (mayPoll() && m_link.sendText(protocol::modeCommand()))
        m_lastSentMs = now();
    m_assembler.abandonFrame();
    m_controls.setLinkState(LinkState::Awaiting);
}

bool Poller::sendFrame(const protocol::RequestFrame& frame)
{
    const bool sent = m_link.sendBytes(frame, protocol::expectedReplyLength(frame));
    if (sent)
        m_lastSentMs = now();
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
    m_timers.setReadBackPeriod(kRereadDelayMs);
}

void Poller::runRereadSequence()
{
    if (m_rereadHold && m_rereadHold())
        return;
    m_timers.setReadBackPeriod(0);
    // The meter just written, not the next one in turn: the rotation goes on
    // from where it was.
    if (const std::optional<int> address = std::exchange(m_rereadAddress, std::nullopt))
        readFrom(*address);
    else
        requestRead();
    // The reply to the first read queues up meanwhile; the second read then
    // normally finds the indicator still Awaiting and only clears the reply
    // state, so the queued reply completes a frame of its own afterwards.
    m_pause(kRereadPauseMs);
    requestRead();
    applyAutoRefresh();
}

} // namespace meter::operation
