/*
 * Decides which meter is read next and when, with one request outstanding at a time. The caller
 * passes in the time, sends to the address takeRequest() returns, and tells the outcome through
 * replyReceived() or replyRejected(); a reply that never comes is found by advance(). These
 * outcomes all pass through endRead(), which records the meter's trouble, moves on to the next
 * meter and sets the time of the next read.
 */
#include "logger/poll_scheduler.h"

#include <algorithm>

namespace meter::logger {

PollScheduler::PollScheduler(std::vector<int> addresses, Clock::duration interval, bool once, TimePoint start)
    : m_interval(std::max(interval, Clock::duration::zero())), m_once(once), m_roundStart(start), m_nextReadAt(start)
{
    for (int a : addresses)
        m_meters.push_back(Meter{a, std::nullopt, false});
    // Being finished from the start also keeps takeRequest() away from the remainder by the number
    // of meters, which would be zero.
    if (m_meters.empty())
        m_finished = true;
}

std::optional<int> PollScheduler::takeRequest(TimePoint now)
{
    // Ends an overdue read first; otherwise the silent meter would still be awaited and block the
    // next request.
    advance(now);
    if (m_finished || m_awaited || now < nextReadAt())
        return std::nullopt;
    m_waitForQuiet = false;
    // An offline meter waits for its retry and the others keep their period:
    // its turn passes as if it had been read at once.
    for (;;) {
        // The round counts from when it really begins, so a late round shifts the following ones
        // instead of crowding them.
        if (m_next == 0)
            m_roundStart = now;
        if (m_presence.readDue(m_meters[m_next].address, now))
            break;
        m_next = (m_next + 1) % m_meters.size();
        // Reaching the end of the list also ends the search, so the loop cannot run on when no
        // meter is due.
        if (m_next == 0) {
            if (m_once)
                m_finished = true;
            m_pacing.lineFree(now);
            m_nextReadAt = std::max(m_pacing.earliestRequest(), m_roundStart + m_interval);
            return std::nullopt;
        }
    }
    m_awaited = m_meters[m_next].address;
    m_presence.readSent(*m_awaited, now);
    m_readDeadline = m_pacing.replyDeadline(now);
    return m_awaited;
}

bool PollScheduler::replyReceived(int address, TimePoint now)
{
    if (!m_awaited || *m_awaited != address)
        return false;
    endRead(std::nullopt, now);
    return true;
}

// For an exception, replyFrom carries the exception code instead of an address.
bool PollScheduler::replyRejected(ReplyFault fault, int replyFrom, TimePoint now)
{
    if (!m_awaited)
        return false;
    Change trouble{Change::Kind::Malformed, *m_awaited};
    if (fault == ReplyFault::BadCrc) {
        trouble.kind = Change::Kind::BadCrc;
    } else if (fault == ReplyFault::OtherAddress) {
        trouble.kind = Change::Kind::OtherAddress;
        trouble.replyFrom = replyFrom;
    } else if (fault == ReplyFault::Exception) {
        trouble.kind = Change::Kind::Exception;
        trouble.exceptionCode = replyFrom;
    }
    endRead(trouble, now);
    // The rest of a bad reply may still be arriving, so the next request waits for a quiet line.
    m_waitForQuiet = true;
    m_quietAt = now + kQuietGap;
    m_quietLimit = m_pacing.replyDeadline(now);
    return true;
}

void PollScheduler::lineActive(TimePoint now)
{
    if (m_waitForQuiet)
        m_quietAt = std::min(now + kQuietGap, m_quietLimit);
}

void PollScheduler::advance(TimePoint now)
{
    // The read ends at its deadline, not at `now`, so a late call does not delay the next request
    // further.
    if (m_awaited && now >= m_readDeadline)
        endRead(Change{Change::Kind::FellSilent, *m_awaited}, m_readDeadline);
}

void PollScheduler::abandonRequest(TimePoint now)
{
    if (!m_awaited)
        return;
    // Nothing was learnt about the meter: the same one is read again once the
    // line is back.
    m_awaited.reset();
    m_nextReadAt = now;
}

void PollScheduler::endRead(std::optional<Change> trouble, TimePoint now)
{
    // m_next still points at the awaited meter; it moves on only below.
    Meter& meter = m_meters[m_next];
    meter.everRead = true;
    // An exception reply is a refusal, not silence: the meter is there.
    if (trouble && trouble->kind != Change::Kind::Exception)
        m_presence.replyMissed(meter.address);
    else
        m_presence.replyReceived(meter.address);
    // Told once a change: the same trouble again (the same other address too) is not news.
    if (trouble != meter.trouble)
        m_changes.push_back(trouble ? *trouble : Change{Change::Kind::AnswersAgain, meter.address});
    meter.trouble = trouble;
    m_awaited.reset();
    m_pacing.lineFree(now);
    m_next = (m_next + 1) % m_meters.size();
    if (m_next == 0) {
        if (m_once)
            m_finished = true;
        // With a round begun at 0 s and an interval of 5 s, finishing at 2 s means waiting until 5
        // s; finishing at 7 s leaves only the pacing to wait for.
        m_nextReadAt = std::max(m_pacing.earliestRequest(), m_roundStart + m_interval);
    } else {
        m_nextReadAt = m_pacing.earliestRequest();
    }
}

PollScheduler::TimePoint PollScheduler::nextReadAt() const
{
    const TimePoint next = std::max(m_nextReadAt, m_pacing.earliestRequest());
    return m_waitForQuiet ? std::max(next, m_quietAt) : next;
}

std::optional<PollScheduler::TimePoint> PollScheduler::nextDeadline() const
{
    if (m_finished)
        return std::nullopt;
    // While a reply is awaited this is the moment advance() would give it up.
    return m_awaited ? m_readDeadline : nextReadAt();
}

std::vector<PollScheduler::Change> PollScheduler::takeChanges()
{
    std::vector<Change> changes;
    // The swap leaves the list empty, so each change is handed out once.
    changes.swap(m_changes);
    return changes;
}

std::vector<int> PollScheduler::unreadMeters() const
{
    std::vector<int> unread;
    for (const Meter& m : m_meters) {
        // In a single round, a meter passed over as offline counts as unread too.
        if (m.trouble || (m_once && !m.everRead))
            unread.push_back(m.address);
    }
    return unread;
}

} // namespace meter::logger
