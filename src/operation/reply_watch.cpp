/*
 * Keeps one reply deadline, one run of checksum errors and one alarm. Whatever the verdict on a
 * frame, it ends the wait, but only an accepted one or clear() takes the alarm down.
 */
#include "operation/reply_watch.h"

namespace meter::operation {

bool ReplyWatch::onReadSent(int address, std::int64_t nowMs, std::int64_t timeoutMs)
{
    // Must come before the fields change: the alarm names the meter asked earlier and its
    // time-out.
    const bool raised = check(nowMs);
    m_asked = address;
    m_timeoutMs = timeoutMs;
    m_deadline = nowMs + timeoutMs;
    return raised;
}

void ReplyWatch::onAccepted()
{
    clear();
}

void ReplyWatch::clear()
{
    m_deadline.reset();
    m_crcRun = 0;
    m_alarm.reset();
}

void ReplyWatch::onBadCrc()
{
    m_deadline.reset();
    ++m_crcRun;
    if (m_crcRun >= kCrcRun)
        m_alarm = Alarm{Alarm::Kind::CrcErrors, m_asked, m_crcRun};
}

void ReplyWatch::onOtherAddress(int replyAddress)
{
    m_deadline.reset();
    m_crcRun = 0;
    m_alarm = Alarm{Alarm::Kind::OtherAddress, m_asked, replyAddress};
}

bool ReplyWatch::check(std::int64_t nowMs)
{
    if (!m_deadline || nowMs < *m_deadline)
        return false;
    // Without this, each later call would report the same silence again.
    m_deadline.reset();
    // Silence between two bad replies breaks their run.
    m_crcRun = 0;
    m_alarm = Alarm{Alarm::Kind::NoReply, m_asked, static_cast<int>(m_timeoutMs)};
    return true;
}

} // namespace meter::operation
