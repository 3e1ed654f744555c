/*
 * Takes one write through its stages. After start(), the answer's bytes, the clock or an early
 * read settles it, whichever comes first. Unless it was refused, a read sent to the read-back
 * address then lets onReply() take the register's value from the next reply from there.
 */
#include "operation/write_follow_up.h"

#include <algorithm>
#include <span>

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"

namespace meter::operation {

namespace {

} // namespace

void WriteFollowUp::start(const WriteOrder& order, std::int64_t nowMs, std::int64_t timeoutMs)
{
    m_order = order;
    m_stage = Stage::AwaitingAnswer;
    m_timeoutMs = timeoutMs;
    m_deadline = nowMs + timeoutMs;
    m_answer.clear();
    m_readBackSent = false;
    m_exceptionCode = 0;
    m_heldValue = 0;
}

void WriteFollowUp::notSent(const WriteOrder& order)
{
    // The time 0 does no harm: the stage leaves AwaitingAnswer at once, so this deadline is never
    // consulted.
    start(order, 0);
    m_stage = Stage::Refused;
}

bool WriteFollowUp::onByte(std::uint8_t byte)
{
    if (m_stage != Stage::AwaitingAnswer)
        return false;
    m_answer.push_back(byte);
    const protocol::RequestFrame& request = m_order->request;
    // An exception reply is shorter than the echo, so it is looked for at each byte, before the
    // sizes are compared.
    if (protocol::isExceptionShape(m_answer, request[1])) {
        if (m_answer[0] == request[0] && protocol::endsInValidCrc(m_answer)) {
            m_stage = Stage::Refused;
            m_exceptionCode = m_answer[2];
        } else {
            // A damaged exception, or one from another address, does not prove a refusal.
            m_stage = Stage::Unconfirmed;
        }
        return true;
    }
    if (m_answer.size() == request.size()) {
        m_stage = std::equal(m_answer.begin(), m_answer.end(), request.begin()) ? Stage::Accepted
                                                                                : Stage::Unconfirmed;
        return true;
    }
    return false;
}

bool WriteFollowUp::check(std::int64_t nowMs)
{
    if (m_stage != Stage::AwaitingAnswer || nowMs < m_deadline)
        return false;
    m_stage = Stage::Refused;
    return true;
}

void WriteFollowUp::onReadSent(int address)
{
    if (m_stage == Stage::AwaitingAnswer) {
        // The link discards what it has not delivered before it sends: the
        // answer, if it comes, is lost.
        m_stage = Stage::Unconfirmed;
    }
    // A read to another address takes the flag back: after a change from 5 to 7, a read of 5
    // clears it and a read of 7 sets it.
    if (m_stage == Stage::Accepted || m_stage == Stage::Unconfirmed)
        m_readBackSent = address == readBackAddress();
}

bool WriteFollowUp::onReply(int address, const std::vector<std::uint16_t>& registers)
{
    if (!awaitsReadBack(address))
        return false;
    const auto reg = static_cast<std::size_t>(m_order->reg);
    // A reply too short to hold the register leaves the flag set, so a later one can still serve.
    if (reg >= registers.size())
        return false;
    m_readBackSent = false;
    m_heldValue = registers[reg];
    m_stage = Stage::ReadBack;
    return true;
}

std::optional<std::int64_t> WriteFollowUp::deadline() const
{
    if (!awaitingAnswer())
        return std::nullopt;
    return m_deadline;
}

int WriteFollowUp::readBackAddress() const
{
    if (!m_order)
        return 0;
    return m_stage == Stage::Refused ? m_order->address : m_order->readBackAddress;
}

} // namespace meter::operation
