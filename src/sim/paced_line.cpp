/*
 * Turns transmissions into a queue of byte slots, each with the instant it may go out. The sender
 * asks due() for what can be written now, then tells consume() how many bytes were taken; the rest
 * stay in front and are offered again. Reply ends and hang-ups travel on a transmission's last
 * slot.
 */
#include "sim/paced_line.h"

#include <algorithm>

namespace meter::sim {

void PacedLine::enqueue(const Transmission& transmission)
{
    const TimePoint start = std::max(transmission.notBefore, m_lineFree);
    TimePoint due = start;
    const std::size_t size = transmission.bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        due = m_schedule.due(start, i, size);
        m_slots.push_back(Slot{due, transmission.bytes[i]});
    }
    // The marker also makes sure that m_slots.back() below belongs to this transmission.
    if (transmission.bytes.empty())
        m_slots.push_back(Slot{due, 0, false});
    m_slots.back().endsReply = transmission.isReply;
    m_slots.back().hangUp = transmission.hangUpAfter;
    m_lineFree = due;
}

std::vector<std::uint8_t> PacedLine::due(TimePoint now) const
{
    std::vector<std::uint8_t> bytes;
    for (const Slot& slot : m_slots) {
        if (slot.due > now)
            break;
        if (slot.hasByte)
            bytes.push_back(slot.byte);
        if (slot.hangUp)
            break; // nothing goes out after the line is closed
    }
    return bytes;
}

PacedLine::Written PacedLine::consume(std::size_t count, TimePoint now)
{
    Written written;
    while (!m_slots.empty() && !written.hangUp) {
        const Slot& slot = m_slots.front();
        if (slot.hasByte) {
            // An unwritten byte holds back everything behind it, so a reply counts as completed
            // only when its last byte is gone.
            if (count == 0)
                break;
            --count;
        } else if (slot.due > now) {
            break;
        }
        if (slot.endsReply)
            ++written.repliesCompleted;
        written.hangUp = slot.hangUp;
        m_slots.pop_front();
    }
    return written;
}

std::optional<PacedLine::TimePoint> PacedLine::nextDeadline() const
{
    if (m_slots.empty())
        return std::nullopt;
    return m_slots.front().due;
}

} // namespace meter::sim
