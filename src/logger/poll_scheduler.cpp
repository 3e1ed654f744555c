#include "poll_scheduler.h"

#include <algorithm>

PollScheduler::PollScheduler(std::vector<int> addresses, Clock::duration interval, bool once, TimePoint start)
    : m_interval(std::max(interval, Clock::duration::zero())), m_once(once), m_roundStart(start), m_nextReadAt(start)
{
    for (int a : addresses)
        m_meters.push_back({a});
    if (m_meters.empty())
        m_finished = true;
}

std::optional<int> PollScheduler::takeRequest(TimePoint now)
{
    advance(now);
    if (m_finished || m_awaited || now < m_nextReadAt)
        return std::nullopt;
    if (m_next == 0)
        m_roundStart = now;
    m_awaited = m_meters[m_next].address;
    m_readDeadline = now + kReplyTimeout;
    return m_awaited;
}

bool PollScheduler::replyReceived(int address, TimePoint now)
{
    if (!m_awaited || *m_awaited != address)
        return false;
    endRead(true, now);
    return true;
}

void PollScheduler::advance(TimePoint now)
{
    if (m_awaited && now >= m_readDeadline)
        endRead(false, m_readDeadline);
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

void PollScheduler::endRead(bool answered, TimePoint now)
{
    Meter& meter = m_meters[m_next];
    meter.everRead = true;
    if (answered && meter.silent)
        m_changes.push_back({Change::Kind::AnswersAgain, meter.address});
    else if (!answered && !meter.silent)
        m_changes.push_back({Change::Kind::FellSilent, meter.address});
    meter.silent = !answered;
    m_awaited.reset();
    m_next = (m_next + 1) % m_meters.size();
    if (m_next == 0) {
        if (m_once)
            m_finished = true;
        m_nextReadAt = std::max(now, m_roundStart + m_interval);
    } else {
        m_nextReadAt = now;
    }
}

std::optional<PollScheduler::TimePoint> PollScheduler::nextDeadline() const
{
    if (m_finished)
        return std::nullopt;
    return m_awaited ? m_readDeadline : m_nextReadAt;
}

std::vector<PollScheduler::Change> PollScheduler::takeChanges()
{
    std::vector<Change> changes;
    changes.swap(m_changes);
    return changes;
}

std::vector<int> PollScheduler::silentMeters() const
{
    std::vector<int> silent;
    for (const Meter& m : m_meters) {
        if (m.silent || (m_once && !m.everRead))
            silent.push_back(m.address);
    }
    return silent;
}
