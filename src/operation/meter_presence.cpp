/*
 * Keeps one State per address in a map: replies, misses and sends create the entry on first use,
 * while the const queries only look it up and take a missing one as online with no misses.
 */
#include "operation/meter_presence.h"

#include <algorithm>

namespace meter::operation {

MeterPresence::MeterPresence(int missLimit) : m_missLimit(std::max(1, missLimit)) {}

MeterPresence::Change MeterPresence::replyReceived(int address)
{
    State& s = m_states[address];
    s.misses = 0;
    if (!s.offline)
        return Change::None;
    s.offline = false;
    return Change::CameOnline;
}

MeterPresence::Change MeterPresence::replyMissed(int address)
{
    State& s = m_states[address];
    // The count stops at the limit, so a long-silent meter cannot overflow it. With a limit of 3,
    // the third miss returns WentOffline and later ones None.
    if (s.misses < m_missLimit)
        ++s.misses;
    if (s.offline || s.misses < m_missLimit)
        return Change::None;
    s.offline = true;
    return Change::WentOffline;
}

void MeterPresence::readSent(int address, TimePoint now)
{
    State& s = m_states[address];
    s.everSent = true;
    s.lastSent = now;
}

bool MeterPresence::isOffline(int address) const
{
    const auto it = m_states.find(address);
    return it != m_states.end() && it->second.offline;
}

int MeterPresence::missesInARow(int address) const
{
    const auto it = m_states.find(address);
    return it == m_states.end() ? 0 : it->second.misses;
}

bool MeterPresence::readDue(int address, TimePoint now) const
{
    const auto it = m_states.find(address);
    // Without a recorded send, lastSent is no real instant to measure from, so the meter is due at
    // once.
    if (it == m_states.end() || !it->second.offline || !it->second.everSent)
        return true;
    return now - it->second.lastSent >= kOfflineRetry;
}

void MeterPresence::reset()
{
    m_states.clear();
}

} // namespace meter::operation
