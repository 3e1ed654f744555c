// The poller's register writes: sent at once on a line that may take a
// request, else held with a held click in the same one-shot timer, by the
// same wait, and sent first when the line allows.

#include "operation/poller.h"

#include <algorithm>
#include <utility>

namespace meter::operation {

void Poller::requestWrite(const WriteOrder& order)
{
    // A closed port is said at once, as ever: only an open line is waited for.
    // Nor does a write jump one held before it.
    if (!writeHeld() && (portClosed() || pacingWaitMs(now()) == 0)) {
        sendWrite(order);
        return;
    }
    // A meter that ignores requests too soon after its last reply would
    // ignore the write too, and the window would call it unanswered.
    m_heldWrites.push_back(order);
    armHeldRequest(now());
}

void Poller::onHeldWriteDue()
{
    if (portClosed()) {
        dropHeldWrites();
        m_readHeld = false;
        return;
    }
    const std::int64_t nowMs = now();
    checkReplyTimeout(nowMs);
    freeAfterSilence(nowMs);
    if (heldWaitMs(nowMs) > 0) {
        armHeldRequest(nowMs);
        return;
    }
    const WriteOrder order = m_heldWrites.front();
    m_heldWrites.pop_front();
    sendWrite(order);
    // Whatever reads, or writes, until its answer comes.
    m_controls.setLinkState(LinkState::Awaiting);
    // The read-back is due 100 ms after the write went out, not after the
    // commit; the timer keeps its phase for the period it already has.
    if (m_rereadScheduled) {
        m_timers.setReadBackPeriod(0);
        m_timers.setReadBackPeriod(kRereadDelayMs);
    }
    if (writeHeld() || m_readHeld)
        armHeldRequest(now());
}

void Poller::sendWrite(const WriteOrder& order)
{
    m_request = order.request;
    const bool sent = sendFrame(order.request);
    if (m_writeListener)
        m_writeListener(order, sent);
}

void Poller::dropHeldWrites()
{
    // Newest first, so that each refused change of the meter's address puts
    // the device ID back one step, to where it was before the first.
    std::deque<WriteOrder> dropped = std::exchange(m_heldWrites, {});
    if (!m_writeListener)
        return;
    std::for_each(dropped.rbegin(), dropped.rend(), [this](const WriteOrder& order) { m_writeListener(order, false); });
}

void Poller::lineClosed()
{
    const bool held = writeHeld() || m_readHeld;
    dropHeldWrites();
    m_readHeld = false;
    if (held)
        m_timers.startHeldRequestTimer(0);
}

void Poller::freeAfterSilence(std::int64_t nowMs)
{
    // A write that went unanswered: the pause counts from its time-out.
    if (m_requestUnanswered && m_lastSentMs && nowMs - *m_lastSentMs >= replyTimeoutMs())
        lineFree(*m_lastSentMs + replyTimeoutMs());
}

} // namespace meter::operation
